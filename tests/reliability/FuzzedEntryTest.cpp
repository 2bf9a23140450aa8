// Fuzzed amounts and texts typed into the entry window.

#include "tests/reliability/FuzzedInput.h"

namespace {

// The entry window of organisation 01.01.: amounts typed into a cell, explanations into
// another; every few cases it is saved, and what the database holds is what the window shows.
TEST_F(FuzzedInput, AmountsAndExplanationsTypedIntoTheEntryWindow)
{
    // The seed is fixed, so a case number in a failure can be reached again by running the same
    // loop. An added, removed or reordered draw changes the inputs of the cases after it.
    Fuzz fuzz(19);
    // Taken before the first keystroke and compared after each save. The NOT covers other units,
    // other years and other organisations at once.
    const QStringList others = rows(QStringLiteral("CFB_BUDEXT"), QStringLiteral("NOT (Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.')"));
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    form->show();
    // The answer is set up before OpenClick, which needs it to choose the organisation.
    // host.onModal is cleared afterwards, so that the loop does not run with a leftover answer.
    answerOrganisePicker(host, QStringLiteral("01.01."));
    form->OpenClick();
    host.onModal = nullptr;
    ASSERT_EQ(form->OrganiseId, QStringLiteral("01.01."));
    const auto *column = form->itemColumnOf(QStringLiteral("201.01.01."));
    ASSERT_NE(column, nullptr);
    // The sheet names its amount fields by the column's Index: an Index of 3 gives the field
    // "Money_3".
    const QString money = QStringLiteral("Money_%1").arg(column->Index);
    // Record numbers count from 1, while valueAt and grid.select take rows from 0, so record 5 is
    // row 4.
    const int row = form->budgetRecNo(QStringLiteral("1.1.")) - 1;
    DataSet &sheet = *form->BudgetDataSet;
    // A null reads as an empty text. A Currency goes through its own toString, so that it can be
    // compared with Currency::fromString(...).toString() further down.
    const auto cell = [&](const QString &field) {
        const QVariant v = sheet.valueAt(row, sheet.fieldIndex(field));
        return v.isNull() ? QString() : v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toString() : v.toString();
    };
    GridDriver grid(form->BudgetGrid);
    const int total = reliabilityCount(50, 1500);
    int taken = 0;
    for (int n = 0; n < total; ++n) {
        ++cases;
        // Two draws in three (1 and 2) type an amount, the third (0) an explanation.
        const bool amount = fuzz.below(3) != 0;
        const QString field = amount ? money : QStringLiteral("Explain");
        const QString typed = amount ? fuzz.amount() : fuzz.text();
        const QString before = cell(field);
        // Both counts are noted before typing, so told() looks at what this case added and not at
        // older messages.
        const qsizetype messages = host.messages.size(), status = host.statusTexts.size();
        grid.select(row, field);
        typeText(grid, typed);
        grid.key(Qt::Key_Tab);
        // An editor still open after Tab is closed first, then a row still being edited is
        // cancelled. Without this the next case would start in the middle of this one, and cell()
        // could read an unfinished edit.
        if (form->BudgetGrid->editor())
            grid.key(Qt::Key_Escape);
        if (sheet.state() != DataSet::State::Browse)
            sheet.cancel();
        const QString after = cell(field);
        taken += after != before;
        // A plain amount must arrive with its exact value: " 512 " is trimmed and has to read as
        // 512. A doubtful one, such as "1,512.25" or "512e3", has to leave the cell as it was.
        if (amount && plainAmount(typed) && after != Currency::fromString(typed.trimmed()).toString())
            fail(QStringLiteral("the amount %1 was read as %2").arg(typed, after));
        else if (amount && !plainAmount(typed) && after != before)
            fail(QStringLiteral("a doubtful amount %1 was taken as %2").arg(typed, after));
        // An unchanged cell needs no message if the entry would not have changed it: a plain
        // amount equal to the old one, whose reading was checked above, or a text whose first 250
        // characters are already there.
        if (after == before && !(amount ? plainAmount(typed) : kept(typed, 250) == before) && !told(messages, status))
            fail(QStringLiteral("refused without a word: ") + typed.left(60));
        // An explanation may arrive cut to 250 characters or be refused; a third outcome fails.
        // The message gives the full sizes because the texts in it are cut to 80.
        if (!amount && after != kept(typed, 250) && after != before)
            fail(QStringLiteral("an explanation changed on the way: %1 (%3) became %2 (%4)").arg(typed.left(80), after.left(80)).arg(typed.size()).arg(after.size()));
        // With n counted from 0, this saves after cases 10, 20 and so on. The second condition
        // saves the rest when the total is not a multiple of ten.
        if (n % 10 == 9 || n == total - 1) {
            // Read before SaveClick, so the database is compared with what the window showed when
            // it was asked to save.
            const QString shownMoney = cell(money), shownExplain = cell(QStringLiteral("Explain"));
            form->SaveClick();
            // Modified still being set after SaveClick is taken as a refusal, and the last message
            // is quoted as its reason.
            if (form->Modified)
                fail(QStringLiteral("the save was refused: ") + host.messages.value(host.messages.size() - 1).text);
            const QString where = QStringLiteral("Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.' AND Pro_Id = '1.1.'");
            const QString storedMoney = host.db().scalar(QStringLiteral("SELECT MoneyData FROM CFB_BUDEXT WHERE %1 AND Item_Id = '201.01.01.'").arg(where));
            // An empty text counts as 0 on both sides, so an empty cell matches a missing amount.
            // Going through Currency compares values and not their spelling.
            if (Currency::fromString(storedMoney.isEmpty() ? QStringLiteral("0") : storedMoney).toString()
                != Currency::fromString(shownMoney.isEmpty() ? QStringLiteral("0") : shownMoney).toString())
                fail(QStringLiteral("stored %1, shown %2").arg(storedMoney, shownMoney));
            // The same condition serves both tables. The amount also needs an Item_Id, as it is
            // kept by item; the explanation is looked up by project alone.
            const QString storedExplain = host.db().scalar(QStringLiteral("SELECT Explain FROM CFB_BUDMAIN WHERE %1").arg(where));
            if (storedExplain != shownExplain)
                fail(QStringLiteral("explanation stored as %1, shown %2").arg(storedExplain.left(60), shownExplain.left(60)));
            if (rows(QStringLiteral("CFB_BUDEXT"), QStringLiteral("NOT (Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.')")) != others)
                fail(QStringLiteral("another organisation's, year's or unit's budget changed"));
        }
        // Called after the save as well, so the statements of a save are reported under the number
        // of the case that triggered it.
        checkStatements();
    }
    // Guards against a run in which nearly everything is refused. Five of the twelve amount forms
    // are plain, so about 5/18 of the cases are plain amounts and another third are explanations,
    // well above a quarter.
    EXPECT_GT(taken, total / 4); // the typing reached the cells
    report("entry window");
}

// The detail lines of the special projects of 01.01.: amounts into the approved amount and a
// source's share, texts into the explanation and the notes. Every line's sources add up to
// its amount; every ten cases the budget is saved and the stored lines are the window's.
TEST_F(FuzzedInput, AmountsAndTextsTypedIntoTheDetailLines)
{
    Fuzz fuzz(22);
    std::unique_ptr<TMoneyBudget> form(CreateUserForm<TMoneyBudget>(nullptr));
    form->show();
    answerOrganisePicker(host, QStringLiteral("01.01."));
    form->OpenClick();
    host.onModal = nullptr;
    ASSERT_EQ(form->OrganiseId, QStringLiteral("01.01."));
    DataSet &lines = *form->ProjectDataSet;
    // The loop types into the second source through sources.value(1), and a change on a wrong line
    // can only show if there is more than one line.
    ASSERT_GE(lines.recordCount(), 2);
    ASSERT_GE(form->OriginColumns.size(), 2u);
    QStringList sources;
    for (const auto &c : form->OriginColumns)
        sources << c->ProjectColumn->fieldName();
    const auto cell = [&](int line, const QString &field) {
        const QVariant v = lines.valueAt(line, lines.fieldIndex(field));
        return v.isNull() ? QString() : v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toString() : v.toString();
    };
    // An empty or unconvertible cell counts as zero, so that a source without a share adds nothing
    // to the sum.
    const auto amountAt = [&](int line, const QString &field) {
        const QVariant v = lines.valueAt(line, lines.fieldIndex(field));
        return v.isValid() && v.canConvert<Currency>() ? v.value<Currency>() : Currency();
    };
    // Num > 0 picks out the detail lines. The snapshot below negates the whole condition, so this
    // organisation's own rows with Num 0 must stay unchanged too.
    const QString where = QStringLiteral("Inc = 1 AND IsYear = 2025 AND Org_Id = '01.01.' AND Num > 0");
    const QStringList others = rows(QStringLiteral("CFB_BUDEXT"), QStringLiteral("NOT (") + where + QLatin1Char(')'));
    GridDriver grid(form->ProjectGrid);
    const int total = reliabilityCount(40, 1000);
    int taken = 0;
    for (int n = 0; n < total; ++n) {
        ++cases;
        const int line = fuzz.below(lines.recordCount());
        // Kinds 0 and 1 are amounts, the approved amount and the second source's share; kinds 2
        // and 3 are texts.
        const int kind = fuzz.below(4);
        const QString field = kind == 0 ? QStringLiteral("MoneyData") : kind == 1 ? sources.value(1)
                              : kind == 2 ? QStringLiteral("Explain") : QStringLiteral("Notes");
        const bool amount = kind < 2;
        const QString typed = amount ? fuzz.amount() : fuzz.text();
        const QString before = cell(line, field);
        const qsizetype messages = host.messages.size(), status = host.statusTexts.size();
        grid.select(line, field);
        typeText(grid, typed);
        grid.key(Qt::Key_Tab);
        if (form->ProjectGrid->editor())
            grid.key(Qt::Key_Escape);
        if (lines.state() != DataSet::State::Browse)
            lines.cancel();
        const QString after = cell(line, field);
        // A line's approved amount is never negative: the window stores 0 instead.
        const bool negative = field == u"MoneyData" && typed.trimmed().startsWith(u'-');
        // "-512.5" is wanted as 0 in MoneyData but as -512.5 in a source's share. A doubtful
        // amount has no wanted value, hence the empty text. Explain keeps 64 characters here and
        // Notes 250.
        const QString wanted = amount ? (plainAmount(typed) ? (negative ? QStringLiteral("0") : Currency::fromString(typed.trimmed()).toString())
                                                            : QString())
                                      : kept(typed, field == u"Explain" ? 64 : 250);
        if (after != before && after != wanted)
            fail(QStringLiteral("%1 typed into %2 became %3").arg(typed.left(60), field, after.left(60)));
        taken += after != before;
        if (after == before && wanted != before && !told(messages, status))
            fail(QStringLiteral("refused without a word: %1 into %2").arg(typed.left(60), field));
        // Checked on all lines, not just the one typed into: shares of 300 and 200 require an
        // amount of 500, whichever of the fields was edited.
        for (int l = 0; l < lines.rowCount(); ++l) {
            Currency shares;
            for (const QString &f : sources)
                shares += amountAt(l, f);
            if (shares != amountAt(l, QStringLiteral("MoneyData")))
                fail(QStringLiteral("line %1: sources %2, amount %3").arg(l).arg(shares.toString(), amountAt(l, QStringLiteral("MoneyData")).toString()));
        }
        if (n % 10 == 9 || n == total - 1) {
            // Collected before the save, one text for a line. Both lists are sorted before they
            // are compared, because the query below has no ORDER BY.
            QStringList shown;
            for (int l = 0; l < lines.rowCount(); ++l)
                shown << QStringLiteral("%1|%2|%3|%4").arg(cell(l, QStringLiteral("Num")), amountAt(l, QStringLiteral("MoneyData")).toString(),
                                                           cell(l, QStringLiteral("Explain")), cell(l, QStringLiteral("Notes")));
            shown.sort();
            form->SaveClick();
            if (form->Modified)
                fail(QStringLiteral("the save was refused: ") + host.messages.value(host.messages.size() - 1).text);
            // Reads the lines back in the same field order and with the same Currency text form as
            // the shown list, so the joined texts can be compared directly.
            Query query;
            query.setConnection(&host.connection());
            query.addSql(QStringLiteral("SELECT Num, MoneyData, Explain, Notes FROM CFB_BUDEXT WHERE %1").arg(where));
            query.open();
            QStringList stored;
            for (query.first(); !query.eof(); query.next())
                stored << QStringLiteral("%1|%2|%3|%4").arg(query.field(0).asString(), query.field(1).asCurrency().toString(),
                                                            query.field(2).asString(), query.field(3).asString());
            stored.sort();
            if (stored != shown)
                fail(QStringLiteral("stored lines %1, shown %2").arg(stored.join(QLatin1Char(';')).left(200), shown.join(QLatin1Char(';')).left(200)));
            if (rows(QStringLiteral("CFB_BUDEXT"), QStringLiteral("NOT (") + where + QLatin1Char(')')) != others)
                fail(QStringLiteral("a row beside the lines changed"));
        }
        checkStatements();
    }
    EXPECT_GT(taken, total / 4); // the typing reached the cells
    report("detail lines");
}

} // namespace
