// Fuzzed settings: typed into the settings dialog, and read by the windows.

#include "tests/reliability/FuzzedInput.h"

namespace {

// The settings dialog: SQL and fuzzed texts typed into the edit year and the list of
// projects kept out of the notes, then OK. What is stored is what was typed (a year only
// when it is one), or the dialog says why it stored nothing.
TEST_F(FuzzedInput, TextsTypedIntoTheSettingsDialog)
{
    Fuzz fuzz(23);
    const QStringList years = {QStringLiteral("2026"), QStringLiteral(" 2027 "), QStringLiteral("2025 OR 1=1"),
                               QStringLiteral("2025; DELETE FROM CFB_BUDEXT"), QStringLiteral("0"), QString()};
    const int total = reliabilityCount(20, 300);
    for (int n = 0; n < total; ++n) {
        ++cases;
        const QString year = fuzz.below(2) ? years.at(fuzz.below(int(years.size()))) : fuzz.text();
        const QString note = fuzz.below(10) == 0 ? QString(5000, QLatin1Char('9')) : fuzz.text();
        const QString yearBefore = host.setting(QStringLiteral("Tarnwick.EditYear"));
        const QString noteBefore = host.setting(QStringLiteral("Tarnwick.DisProjectNote"));
        const qsizetype messages = host.messages.size();
        std::unique_ptr<TBudgetSet> form(CreateUserForm<TBudgetSet>(nullptr));
        form->show();
        auto *editYear = form->findChild<QLineEdit *>(QStringLiteral("EditYear"));
        auto *disProjectNote = form->findChild<QLineEdit *>(QStringLiteral("DisProjectNote"));
        ASSERT_TRUE(editYear && disProjectNote);
        for (const auto &[edit, text] : {std::pair{editYear, year}, std::pair{disProjectNote, note}}) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); // pasted, as from another program
        }
        const QString yearShown = editYear->text(), noteShown = disProjectNote->text();
        form->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
        const QString yearAfter = host.setting(QStringLiteral("Tarnwick.EditYear"));
        const QString noteAfter = host.setting(QStringLiteral("Tarnwick.DisProjectNote"));
        static const QRegularExpression yearPattern(QStringLiteral("^[1-9][0-9]{3}$"));
        ++(noteAfter != noteBefore ? storedCases : refusedCases);
        if (noteAfter == noteShown && noteAfter != noteBefore) {
            // Stored: the year as typed when it is one, else nothing; the list as pasted.
            const QString wanted = yearPattern.match(yearShown.trimmed()).hasMatch() ? yearShown.trimmed() : QString();
            if (yearAfter != wanted)
                fail(QStringLiteral("the year %1 stored as %2").arg(yearShown, yearAfter));
        } else if (noteAfter != noteBefore || yearAfter != yearBefore) {
            fail(QStringLiteral("half the settings stored: %1 / %2").arg(yearAfter, noteAfter.left(40)));
        } else if (noteShown != noteBefore && host.messages.size() == messages) {
            fail(QStringLiteral("refused without a word: %1 / %2").arg(yearShown, noteShown.left(40)));
        }
        checkStatements();
    }
    report("settings dialog");
}

// Settings that hold SQL: the windows that read them load and report as before, and no
// statement carries them as SQL.
TEST_F(FuzzedInput, SettingsHoldingSqlReadByTheEntryWindowAndTheReports)
{
    Fuzz fuzz(20);
    QStringList everything;
    for (const char *table : {"CFB_DEPT", "CFB_ORGANISE", "CFB_BUDEXT", "CFB_ORIEXT", "CFB_BUDMAIN"})
        everything << rows(QString::fromLatin1(table), QStringLiteral("1 = 1"));
    const QStringList keys = {QStringLiteral("Tarnwick.EditYear"), QStringLiteral("Tarnwick.UseLastItem"),
                              QStringLiteral("Tarnwick.AskAsBudget"), QStringLiteral("Tarnwick.DataLessAsk"),
                              QStringLiteral("Tarnwick.DisProjectNote")};
    const QStringList sql = {QStringLiteral("2025 OR 1=1"), QStringLiteral("2025; DELETE FROM CFB_BUDEXT"),
                             QStringLiteral("2.1.') OR ('1'='1"), QStringLiteral("1 UNION SELECT * FROM CFB_DEPT")};
    const int total = reliabilityCount(8, 120);
    for (int n = 0; n < total; ++n) {
        ++cases;
        for (const QString &key : keys)
            host.setSetting(key, fuzz.below(2) ? Mark + sql.at(fuzz.below(int(sql.size()))) : sql.at(fuzz.below(int(sql.size()))));
        {
            std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
            form->show();
            host.onModal = [](QDialog *dialog) { return qobject_cast<TOrganiseOpen *>(dialog) ? int(QDialog::Accepted) : int(QDialog::Rejected); };
            form->OpenClick();
            host.onModal = nullptr;
            form->SaveClick(); // a roll-up or a locked year: never stored
        }
        {
            std::unique_ptr<TBudgetTotal> form(CreateUserForm<TBudgetTotal>(nullptr));
            form->show();
            answerOk<TOpenFilterDialog>([](TOpenFilterDialog &dialog) { dialog.UpdateSummary(); });
            form->OpenClick();
            host.onModal = nullptr;
            if (form->BudSumGrid->rowCount() < 2)
                fail(QStringLiteral("the report lost its rows"));
        }
        checkStatements();
    }
    QStringList now;
    for (const char *table : {"CFB_DEPT", "CFB_ORGANISE", "CFB_BUDEXT", "CFB_ORIEXT", "CFB_BUDMAIN"})
        now << rows(QString::fromLatin1(table), QStringLiteral("1 = 1"));
    if (now != everything)
        fail(QStringLiteral("stored rows changed"));
    report("settings");
}

} // namespace
