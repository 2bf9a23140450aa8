/*
 * Checks that constructing a ScriptedDialogs redirects MessageBox, ShowMessage and RunModal to it,
 * and that its destructor brings the former service back.
 */
#include "GridFixture.h"

#include <QDialog>

TEST(Dialogs, InstalledServiceAnswersAndUninstallRestoresTheDesktop)
{
    DialogService &desktop = DialogService::instance();
    {
        ScriptedDialogs script;
        script.answers = {QMessageBox::Cancel};
        EXPECT_EQ(&DialogService::instance(), &script);
        EXPECT_EQ(MessageBox(nullptr, QStringLiteral("记录已被引用!"), QStringLiteral("信息"),
                             QMessageBox::Ok | QMessageBox::Cancel), QMessageBox::Cancel);
        // The one queued answer is already spent, so this box gets the default Ok.
        ShowMessage(QStringLiteral("second"));
        EXPECT_EQ(script.shown, (QStringList{QStringLiteral("记录已被引用!"), QStringLiteral("second")}));
        QDialog dialog;
        EXPECT_EQ(RunModal(&dialog), 0);
    }
    EXPECT_EQ(&DialogService::instance(), &desktop);
}

TEST_F(GridFixture, DefaultErrorHandlerShowsAMessageThroughTheService)
{
    // No errorHandler is set here, unlike on the fixture's grid, so the message reaches dialogs,
    // not errors.
    DataGrid plain;
    plain.setDataSet(ds.get());
    plain.reportError(QStringLiteral("失败"));
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("失败")});
}
