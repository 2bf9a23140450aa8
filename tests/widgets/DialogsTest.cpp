/*
 * Checks the message-box service from both sides. A ScriptedDialogs on the stack takes the calls
 * over while it lives and gives them back when it is destroyed, a grid without a handler of its
 * own reports errors through it, and the real desktop box is read from inside its modal loop.
 */
#include "GridFixture.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

TEST(Dialogs, InstalledServiceAnswersAndUninstallRestoresTheDesktop)
{
    DialogService &desktop = DialogService::instance();
    {
        ScriptedDialogs script;
        // One answer for two boxes: the first call takes Cancel, the second finds the queue empty
        // and gets Ok.
        script.answers = {QMessageBox::Cancel};
        EXPECT_EQ(&DialogService::instance(), &script);
        EXPECT_EQ(MessageBox(nullptr, QStringLiteral("记录已被引用!"), QStringLiteral("信息"),
                             QMessageBox::Ok | QMessageBox::Cancel), QMessageBox::Cancel);
        ShowMessage(QStringLiteral("second"));
        EXPECT_EQ(script.shown, (QStringList{QStringLiteral("记录已被引用!"), QStringLiteral("second")}));
        QDialog dialog;
        EXPECT_EQ(RunModal(&dialog), 0);
    }
    EXPECT_EQ(&DialogService::instance(), &desktop);
}

TEST_F(GridFixture, DefaultErrorHandlerShowsAMessageThroughTheService)
{
    // The fixture's grid has an errorHandler that collects messages, so the default handler needs
    // a second grid.
    DataGrid plain;
    plain.setDataSet(ds.get());
    plain.reportError(QStringLiteral("失败"));
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("失败")});
}

TEST(Dialogs, TheDesktopBoxPutsTheEnginesWordsUnderTheDetails)
{
    QString text, detail;
    // The box is modal: read it and close it once it shows.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                text = box->text();
                detail = box->detailedText();
                box->accept();
            }
    });
    // Blocks until the timer's lambda accepts the box, so the timer must be queued before this
    // call.
    DialogService::instance().message(nullptr, QStringLiteral("数据保存失败!\n\n数据库服务器没有响应。\n详细信息：server closed the connection"),
                                      QStringLiteral("Tarnwick 预算编制"), QMessageBox::Ok, QMessageBox::Warning);
    EXPECT_EQ(text, QStringLiteral("数据保存失败!\n\n数据库服务器没有响应。"));
    EXPECT_EQ(detail, QStringLiteral("server closed the connection"));
}
