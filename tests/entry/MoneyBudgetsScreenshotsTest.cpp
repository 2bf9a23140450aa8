// Pictures of a loaded budget and of a summary, for looking at what the user sees.
// Written only when TARNWICK_SCREENSHOT_DIR names a folder.
#include "EntryFixture.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include "tests/support/GridDriver.h"
#include <QTabWidget>
#include <QTest>

namespace {

// Fills one education group with four schools and supplies the window and picture helpers for the
// tests below. Amounts come from fixed formulas, so repeated runs show the same figures.
class MoneyBudgetsScreenshots : public EntryFixture
{
protected:
    QString m_dir;

    void SetUp() override
    {
        // The folder is checked before any row is added; the skip leaves SetUp at once and the
        // test body does not run.
        m_dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (m_dir.isEmpty())
            GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
        addDept(1, QStringLiteral("001"));
        addOrigin(QStringLiteral("01."), QStringLiteral("一般公共预算"), false, true);
        addOrigin(QStringLiteral("01.01."), QStringLiteral("财政拨款"), true);
        addOrigin(QStringLiteral("01.03."), QStringLiteral("专项转移支付"), true);
        addOrigin(QStringLiteral("03.01."), QStringLiteral("行政事业性收费"));
        addOrganise(QStringLiteral("03."), QStringLiteral("教育"), true, 1, QStringLiteral("01.01."));
        const QStringList schools = {"市第一中学", "市第二中学", "市实验小学", "市第一幼儿园"};
        // The index plus one ends the id, giving 03.001. to 03.004.; the pattern leaves room for
        // one digit, so it suits up to nine schools.
        for (int i = 0; i < schools.size(); ++i)
            addOrganise(QStringLiteral("03.00%1.").arg(i + 1), schools[i], false, 1, QStringLiteral("01.01."));
        const struct { const char *id, *name; bool isClass, special; } projects[] = {
            {"01.", "基本支出", true, false}, {"01.01.", "人员经费", false, false}, {"01.02.", "日常公用经费", false, false},
            {"02.", "项目支出", true, false}, {"02.01.", "专项业务费", false, false}, {"02.02.", "设备购置", false, true},
            {"02.03.", "信息化建设", false, true}, {"02.05.", "会议及培训", false, false}};
        for (const auto &p : projects)
            addProject(QString::fromLatin1(p.id), QString::fromUtf8(p.name), p.isClass, p.special);
        const struct { const char *id, *name; } items[] = {
            {"205.02.02.", "小学教育"}, {"205.02.03.", "初中教育"}, {"208.05.05.", "机关事业单位基本养老保险缴费"},
            {"221.02.01.", "住房公积金"}};
        for (const auto &i : items)
            addItem(QString::fromLatin1(i.id), QString::fromUtf8(i.name));
        // Each school gets its own staff number, 40, 57, 74 and 91, from which its wages and daily
        // costs follow. Even and odd schools use different main items, so a summary has several
        // columns to fill.
        for (int s = 0; s < schools.size(); ++s) {
            const QString org = QStringLiteral("03.00%1.").arg(s + 1);
            const QString main = QString::fromLatin1(items[s % 2].id);
            const qint64 staff = 40 + 17 * s;
            for (int offset : {-1, 0}) {
                // Multiplies before dividing to stay exact in integers. The first school has 40 *
                // 98000 = 3920000 at offset -1 and four percent more, 4076800, at offset 0.
                const qint64 wages = staff * 98000 * (offset ? 100 : 104) / 100;
                // Writes an amount and its source together: the source row carries the same money
                // as the amount row, so the two agree. The extra raises the first figure alone;
                // daily costs of the first school become 264000 against 240000.
                const auto sheet = [&](const char *project, const QString &item, qint64 money, qint64 extra) {
                    EntryFixture::addAmount(org, QString::fromLatin1(project), item, QString::number(money + extra),
                                            QString::number(money), 0, offset);
                    EntryFixture::addSource(org, QString::fromLatin1(project), item, QStringLiteral("01.01."),
                                            QString::number(money), 0, offset);
                };
                sheet("01.01.", main, wages, 0);
                sheet("01.01.", QString::fromLatin1(items[2].id), wages * 16 / 100, 0);
                sheet("01.01.", QString::fromLatin1(items[3].id), wages * 12 / 100, 0);
                sheet("01.02.", main, staff * 6000, staff * 600);
                // The first and third schools get this project, with 150000 and 250000, so the
                // pictures also show schools without it.
                if (s % 2 == 0)
                    sheet("02.01.", main, 150000 + 50000 * s, 30000);
                const char *lines[] = {"办公电脑及打印机购置", "多媒体教室设备更新", "实验室仪器购置"};
                for (int n = 1; n <= 3; ++n) {
                    // For the first school the three lines come to 115000, 150000 and 185000; the
                    // other figure of each line is 20000 higher.
                    const qint64 approved = 80000 + 35000 * n + 10000 * s;
                    EntryFixture::addAmount(org, QStringLiteral("02.02."), main, QString::number(approved + 20000),
                                            QString::number(approved), n, offset, QString::fromUtf8(lines[n - 1]));
                    EntryFixture::addSource(org, QStringLiteral("02.02."), main, QStringLiteral("01.01."),
                                            QString::number(approved * 6 / 10), n, offset);
                    // The second source takes the remainder instead of a separate 4 / 10, so both
                    // parts add up to the approved sum whatever the rounding: 115000 splits into
                    // 69000 and 46000.
                    EntryFixture::addSource(org, QStringLiteral("02.02."), main, QStringLiteral("01.03."),
                                            QString::number(approved - approved * 6 / 10), n, offset);
                }
            }
        }
        editable();
        host.operatorCode = QStringLiteral("001");
    }
    // Can be called repeatedly on one window, as the tests do after changing page. A failed ASSERT
    // leaves this helper but not the calling test.
    void shoot(TMoneyBudget &form, const QString &file)
    {
        form.resize(1180, 520);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Lets queued layout and paint events run first, otherwise the grab could show a
        // half-finished window.
        QCoreApplication::processEvents();
        // Saving does not create the folder; if it is missing the save returns false and the test
        // fails, but goes on.
        EXPECT_TRUE(form.grab().save(QDir(m_dir).filePath(file)));
    }
};

// Shows each question as the desktop does, over the window that asks, and saves the picture
// of both before answering No.
class QuestionPicture : public DialogService
{
public:
    // Takes the place of the installed dialog service for its own lifetime. Host and form are held
    // by reference and must outlive it.
    QuestionPicture(TestHost &host, QWidget &form, QString path) : m_host(host), m_form(form), m_path(std::move(path))
    {
        DialogService::install(this);
    }
    // Hands the service back to the host, so dialogs after the scope are answered there again.
    ~QuestionPicture() override { DialogService::install(&m_host); }
    QMessageBox::StandardButton message(QWidget *parent, const QString &text, const QString &caption,
                                        QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override
    {
        // Uses the form as parent instead of the one passed in. The box is shown without exec(),
        // so control returns here and the picture can be taken.
        QMessageBox box(icon, caption, text, buttons, &m_form);
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        QCoreApplication::processEvents();
        // Grabbing the form leaves out the box, which is a window of its own; it is grabbed
        // separately and painted in the centre. A box 400 wide on a form 1180 wide starts at 390.
        QPixmap picture = m_form.grab();
        QPainter painter(&picture);
        const QPixmap question = box.grab();
        painter.drawPixmap((picture.width() - question.width()) / 2, (picture.height() - question.height()) / 2, question);
        // The painter must let go of the pixmap before it is saved.
        painter.end();
        EXPECT_TRUE(picture.save(m_path));
        box.hide();
        // Passes the question on so that the host records it for the test's checks; the host's
        // answer is dropped.
        m_host.message(parent, text, caption, buttons, icon);
        return QMessageBox::No;
    }
    int runModal(QDialog *dialog) override { return m_host.runModal(dialog); }

private:
    TestHost &m_host;
    QWidget &m_form;
    QString m_path;
};

} // namespace

// Two windows load the same budget, the second saves first, and the save of the first must then
// ask, naming the other operator.
TEST_F(MoneyBudgetsScreenshots, TheChangeWarningNamesWhoSavedAndWhen)
{
    host.operatorCode = QStringLiteral("li");
    auto form = create();
    open(*form, QStringLiteral("03.001."));
    {
        // The operator code is switched on the shared host, so it has to be set before this window
        // works and set back before the first one saves.
        host.operatorCode = QStringLiteral("zhang");
        auto other = create();
        open(*other, QStringLiteral("03.001."));
        GridDriver grid(other->BudgetGrid);
        // Record numbers count from one and grid rows from zero, hence the minus one.
        grid.select(other->budgetRecNo(QStringLiteral("01.02.")) - 1, moneyField(*other, QStringLiteral("205.02.02.")));
        grid.type(QStringLiteral("250000"));
        // Tab leaves the cell and so commits the typed text before the save.
        grid.key(Qt::Key_Tab);
        other->SaveClick();
        host.operatorCode = QStringLiteral("li");
    }
    GridDriver grid(form->BudgetGrid);
    grid.select(form->budgetRecNo(QStringLiteral("01.02.")) - 1, askField(*form, QStringLiteral("205.02.02.")));
    grid.type(QStringLiteral("266000"));
    grid.key(Qt::Key_Tab);
    form->resize(1180, 520);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    {
        // The scope ends right after the save, which puts the host back as dialog service before
        // the checks.
        QuestionPicture picture(host, *form, QDir(m_dir).filePath(QStringLiteral("moneybudget-replace-question.png")));
        form->SaveClick();
    }
    // Must stop the test here, since last() may not be called on an empty list.
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("操作员“zhang”于 ")));
    // The answer was No, so the typed 266000 is still unsaved work in the window.
    EXPECT_TRUE(form->Modified);
}

// Takes one school's budget page, then its lines page from the same window, then a group summary
// from a second window.
TEST_F(MoneyBudgetsScreenshots, SingleOrganisationAndSummary)
{
    auto form = create();
    open(*form, QStringLiteral("03.001."));
    form->BudgetDataSet->setRecNo(form->budgetRecNo(QStringLiteral("01.02.")));
    shoot(*form, QStringLiteral("moneybudget.png"));
    form->PageControl->setCurrentWidget(form->ProjectSheet);
    shoot(*form, QStringLiteral("moneybudget-lines.png"));

    auto summary = create();
    Choice choice;
    // This id was added as a group in SetUp, so its schools are summed.
    choice.organiseId = QStringLiteral("03.");
    choice.expendTo = 1;
    open(*summary, choice);
    shoot(*summary, QStringLiteral("moneybudget-summary.png"));
}
