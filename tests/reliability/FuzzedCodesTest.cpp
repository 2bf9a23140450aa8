// Fuzzed codes and names typed into the code editors.

#include "tests/reliability/FuzzedInput.h"

namespace {

// Each round appends one department row, saves it and reads the table back. The row must be stored
// as typed, within the column lengths, or be refused with a notice to the user, and the other rows
// must stay as they were.
TEST_F(FuzzedInput, CodesAndNamesTypedIntoTheDepartmentEditor)
{
    Fuzz fuzz(17);
    std::unique_ptr<TBudgetDept> form(CreateUserForm<TBudgetDept>(nullptr));
    form->show();
    form->OpenClick();
    GridDriver grid(form->DeptGrid);
    const int total = reliabilityCount(60, 1500);
    for (int n = 0; n < total; ++n) {
        ++cases;
        // The rows outside the range used for new ids, read before the round and compared after
        // it.
        const QStringList others = rows(QStringLiteral("CFB_DEPT"), QStringLiteral("NOT (Inc = 1 AND Id >= 100)"));
        // When the draw gives 0 the id is fuzzed text; otherwise it is a number new to each round,
        // such as 105 for n = 5.
        const QString id = fuzz.below(3) == 0 ? fuzz.text() : QString::number(100 + n);
        const QString caption = fuzz.text();
        const QString operators = fuzz.below(2) ? fuzz.text() : QStringLiteral("001");
        // The counts before the action, so that told can tell a notice of this round from earlier
        // ones.
        const qsizetype messages = host.messages.size(), status = host.statusTexts.size();
        form->AppendClick();
        for (const auto &[field, text] : {std::pair{QStringLiteral("Id"), id}, std::pair{QStringLiteral("Caption"), caption},
                                          std::pair{QStringLiteral("Operators"), operators}}) {
            grid.selectField(field);
            typeText(grid, text);
            // Tab leaves the cell, so the typed text is handed over before the next field is
            // chosen.
            grid.key(Qt::Key_Tab);
        }
        form->SaveClick();
        // Any state but Browse after saving means that the row was not posted. It is cancelled
        // further down, after the checks, so that the next AppendClick does not start on an open
        // row.
        const bool pending = form->ADOTable1->state() != DataSet::State::Browse;
        // The id goes into the condition without quotes, so an id that begins with Mark is not
        // queried and counts as not stored.
        const QStringList stored = id.startsWith(Mark) ? QStringList()
                                   : rows(QStringLiteral("CFB_DEPT"), QStringLiteral("Inc = 1 AND Id = %1").arg(id));
        ++(stored.isEmpty() ? refusedCases : storedCases);
        if (!stored.isEmpty()) {
            // A row reads as its columns joined by bars, so id 105 with operators 001 gives
            // 1|105|caption|001. The arg call with three texts replaces in one pass, so a %2
            // inside a fuzzed caption stays as it is.
            if (stored.value(0) != QStringLiteral("1|%1|%2|%3").arg(id, kept(caption, 64), kept(operators, 250)))
                fail(QStringLiteral("stored otherwise than typed: %1 typed as %2|%3|%4").arg(stored.value(0), id, caption, operators));
        } else if (!told(messages, status)) {
            fail(QStringLiteral("refused without a word: ") + id + QLatin1Char(' ') + caption);
        }
        if (pending)
            form->CancelClick();
        if (rows(QStringLiteral("CFB_DEPT"), QStringLiteral("NOT (Inc = 1 AND Id >= 100)")) != others)
            fail(QStringLiteral("another row changed"));
        checkStatements();
    }
    report("department editor");
}

// Found by the fuzzing: a paste cut at the column's length in the middle of a character of
// two UTF-16 units stored half a character.
TEST_F(FuzzedInput, APasteCutAtTheColumnsLengthKeepsWholeCharacters)
{
    std::unique_ptr<TBudgetDept> form(CreateUserForm<TBudgetDept>(nullptr));
    form->show();
    form->OpenClick();
    GridDriver grid(form->DeptGrid);
    form->AppendClick();
    grid.enter(QStringLiteral("Id"), QStringLiteral("77"));
    grid.selectField(QStringLiteral("Caption"));
    // The text has 63 + 2 + 1 = 66 UTF-16 units, as U+20000 takes two. A cut at 64 falls between
    // those two, so the whole character must go and 63 letters remain.
    const QString pasted = QString(63, QLatin1Char('A')) + QStringLiteral("\U00020000\x01");
    typeText(grid, pasted);
    grid.key(Qt::Key_Tab);
    form->SaveClick();
    EXPECT_EQ(host.db().scalar(QStringLiteral("SELECT Caption FROM CFB_DEPT WHERE Inc = 1 AND Id = 77")), QString(63, QLatin1Char('A')));
}

// Each round renames one existing organisation picked at random and reads the name back from the
// database. No rows are added, so the number of rows plays no part in the checks.
TEST_F(FuzzedInput, NamesTypedIntoTheOrganisationEditor)
{
    Fuzz fuzz(18);
    std::unique_ptr<TOrganise> form(CreateUserForm<TOrganise>(nullptr));
    form->show();
    form->OpenClick();
    form->ItemTree->setSelected(form->RootNode);
    GridDriver grid(form->ItemGrid);
    const int total = reliabilityCount(40, 600);
    // Compared once, after the loop, while the rows of unit 1 are checked in each round.
    const QStringList otherUnit = rows(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 2"));
    for (int n = 0; n < total; ++n) {
        ++cases;
        const int row = fuzz.below(form->ItemGrid->rowCount());
        const QString id = grid.text(row, QStringLiteral("Id"));
        // Leaves out the row about to be renamed, so a difference afterwards means that the edit
        // reached another organisation.
        const QStringList before = rows(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1 AND Id <> '%1'").arg(id));
        const QString name = fuzz.text();
        const qsizetype messages = host.messages.size(), status = host.statusTexts.size();
        grid.select(row, QStringLiteral("Name"));
        typeText(grid, name);
        grid.key(Qt::Key_Tab);
        form->SaveClick();
        const QString stored = host.db().scalar(QStringLiteral("SELECT Name FROM CFB_ORGANISE WHERE Inc = 1 AND Id = '%1'").arg(id));
        // A name that differs from the typed one is accepted only if the user was told. A name
        // stored as typed needs no notice.
        if (stored != kept(name, 64) && !told(messages, status))
            fail(QStringLiteral("refused without a word: ") + name);
        // Drops an edit that was not posted, so the next round can select another row.
        if (form->ItemDataSet->state() != DataSet::State::Browse)
            form->CancelClick();
        if (rows(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1 AND Id <> '%1'").arg(id)) != before)
            fail(QStringLiteral("another organisation changed"));
        checkStatements();
    }
    if (rows(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 2")) != otherUnit)
        fail(QStringLiteral("the other unit changed"));
    report("organisation editor");
}

// New top-level rows of the budget item editor: a fuzzed level code and name. A row kept is
// kept as typed, under its parent; a code that holds the level separator would put the
// row below another and is never stored.
TEST_F(FuzzedInput, CodesTypedIntoTheBudgetItemEditor)
{
    Fuzz fuzz(21);
    std::unique_ptr<TBudgetItem> form(CreateUserForm<TBudgetItem>(nullptr));
    form->show();
    form->OpenClick();
    form->ItemTree->setSelected(form->RootNode);
    GridDriver grid(form->ItemGrid);
    // Leaves out rows of unit 1 whose name starts with ZQX; the rest must be the same after the
    // loop.
    const QStringList seeded = rows(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc <> 1 OR substr(Name, 1, 3) <> 'ZQX'"));
    const int total = reliabilityCount(40, 600);
    for (int n = 0; n < total; ++n) {
        ++cases;
        // When the draw gives 0 the code is 9 followed by the round, such as 912 for n = 12.
        // Otherwise it is fuzzed text without up to three of its leading characters.
        const QString code = fuzz.below(4) == 0 ? QStringLiteral("9%1").arg(n) : fuzz.text().mid(fuzz.below(4));
        // Mark and the round number open the name, so the row can be found again even if its code
        // was changed on the way in.
        const QString name = Mark + QString::number(n) + fuzz.text();
        const qsizetype messages = host.messages.size(), status = host.statusTexts.size();
        // The outcome is judged by the number of rows and not by the code, because the stored code
        // may differ from the typed one.
        const int before = host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc = 1"));
        form->AppendClick();
        grid.selectField(QStringLiteral("Item"));
        typeText(grid, code);
        grid.key(Qt::Key_Tab);
        grid.selectField(QStringLiteral("Name"));
        typeText(grid, name);
        grid.key(Qt::Key_Tab);
        form->SaveClick();
        // Cancelled before counting, so only a row that was really posted makes a difference.
        if (form->ItemDataSet->state() != DataSet::State::Browse)
            form->CancelClick();
        const int after = host.db().count(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc = 1"));
        // A wrong number of rows also counts as stored here; the branch for more or less than one
        // row then reports it.
        ++(after == before ? refusedCases : storedCases);
        if (after == before + 1) {
            Query query;
            query.setConnection(&host.connection());
            query.addSql(QStringLiteral("SELECT Id, Item, Parent, Name FROM CFB_BUDITEM WHERE Inc = 1 ORDER BY Id"));
            query.open();
            bool found = false;
            for (query.first(); !query.eof(); query.next()) {
                // Mark1 also begins Mark10, but in round 1 the row of round 10 does not exist yet.
                // The loop does not stop at a match, so further matching rows are checked too.
                if (!query.field(3).asString().startsWith(Mark + QString::number(n)))
                    continue;
                found = true;
                const QString item = query.field(1).asString();
                // The code column leaves out the level separator and blanks as they are typed.
                QString cleaned;
                // The cut to 8 comes first and the removal second, so characters beyond the cut do
                // not move up to fill the gaps. If kept leaves "1.2 3" as it is, the expected code
                // is 123.
                for (const QChar c : kept(code, 8))
                    if (c != u'.' && !c.isSpace())
                        cleaned += c;
                if (item != cleaned)
                    fail(QStringLiteral("code %1 stored as %2").arg(code, item));
                if (item.contains(QLatin1Char('.')))
                    fail(QStringLiteral("a code with the level separator was stored: ") + item);
                // At the top level the Id is the code with the separator added and the parent is
                // the separator alone: code 912 gives Id "912." under ".".
                if (query.field(0).asString() != item + QLatin1Char('.') || query.field(2).asString() != u".")
                    fail(QStringLiteral("a top-level row stored as %1 under %2").arg(query.field(0).asString(), query.field(2).asString()));
            }
            if (!found)
                fail(QStringLiteral("a row stored under another name: ") + name.left(40));
        } else if (after != before) {
            fail(QStringLiteral("%1 rows stored for one").arg(after - before));
        } else if (!told(messages, status)) {
            fail(QStringLiteral("refused without a word: ") + code + QLatin1Char(' ') + name.left(40));
        }
        checkStatements();
    }
    // Compared once after all rounds, so a failure here does not tell which round changed the row.
    if (rows(QStringLiteral("CFB_BUDITEM"), QStringLiteral("Inc <> 1 OR substr(Name, 1, 3) <> 'ZQX'")) != seeded)
        fail(QStringLiteral("a row of the reference data changed"));
    report("budget item editor");
}

} // namespace
