/*
 * Tests of the organisation editor TOrganise and the source editor TOriginEdit, driven through
 * their buttons, grid and tree, with results read back from the database and the host. An
 * organisation needs a support mode, a department and a leaf source. The tests follow where a new
 * row gets these three values, what is reported when one cannot be had, and which rows are locked
 * once others refer to them. Host messages are not cleared along the way, so the counts in a test
 * are running totals.
 */
#include "TreeEditFixture.h"

#include "codes/Organises.h"
#include "codes/OriginEdits.h"

namespace {

class Organises : public TreeEditTest
{
protected:
    // Support modes 3 and 5, departments 4 and 6, leaf sources 1.01. and 2., group source 1.
    void lookups()
    {
        // Both tables get the higher code first, so the ascending order the tests expect does not
        // follow the order of insertion. Unit 2's mode 1 would come ahead of 3 if the list were
        // not limited to unit 1.
        host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 5, '自收自支'), (1, 3, '全额拨款'), (2, 1, '别的单位')"));
        host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 6, '卫生'), (1, 4, '教育')"));
        addNode("CFB_ORIGIN", 1, QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("财政资金"), true);
        addNode("CFB_ORIGIN", 1, QStringLiteral("1.01."), QStringLiteral("01"), QStringLiteral("1."), QStringLiteral("一般预算"), false);
        addNode("CFB_ORIGIN", 1, QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("自有资金"), false);
    }
    struct Values { QString fend, dept, origin; };
    // Starts a row to see what the form fills in, then cancels it. The values must be read before
    // CancelClick(); as no row is saved, the call can be repeated for another selected node.
    static Values newRowValues(TOrganise *form)
    {
        form->AppendClick();
        DataSet *d = form->ItemDataSet;
        Values v{d->fieldByName(QStringLiteral("Fend_Id")).asString(), d->fieldByName(QStringLiteral("Dept_Id")).asString(),
                 d->fieldByName(QStringLiteral("Ori_Id")).asString()};
        form->CancelClick();
        return v;
    }
};

} // namespace

TEST_F(Organises, GroupSourcesNeverAppearInTheSourceList)
{
    lookups();
    auto form = open<TOrganise>();
    // Keys and captions are parallel lists: 1.01. goes with 一般预算 and 2. with 自有资金. The group 1.
    // has to be absent from both.
    EXPECT_EQ(form->OriColumn->keyList(), (QStringList{QStringLiteral("1.01."), QStringLiteral("2.")}));
    EXPECT_EQ(form->OriColumn->pickList(), (QStringList{QStringLiteral("一般预算"), QStringLiteral("自有资金")}));
    EXPECT_EQ(form->FendColumn->keyList(), (QStringList{QStringLiteral("3"), QStringLiteral("5")}));
    EXPECT_EQ(form->DeptColumn->pickList(), (QStringList{QStringLiteral("教育"), QStringLiteral("卫生")}));
}

TEST_F(Organises, NewOrganisationsTakeOverTheSelectedOrganisationsValues)
{
    lookups();
    // This group uses the second entry of each list, so its values cannot be mistaken for the
    // first-row defaults. The next one has the group source 1., which the source list does not
    // offer.
    addOrganisation(QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("教育系统"), true, 5, 6, QStringLiteral("2."));
    addOrganisation(QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("混合"), true, 3, 4, QStringLiteral("1."));
    auto form = open<TOrganise>();
    // The root right after opening: the first row of each list.
    Values v = newRowValues(form.get());
    EXPECT_EQ(v.fend, QStringLiteral("3"));
    EXPECT_EQ(v.dept, QStringLiteral("4"));
    EXPECT_EQ(v.origin, QStringLiteral("1.01."));

    struct Case { int node; const char *fend, *dept, *origin; };
    // The order is telling: after the first case the form has used source 2., so 1.01. in the
    // second shows a fallback to the first entry of the list and not to the previous value.
    const Case cases[] = {
        {0, "5", "6", "2."},     // the group's own values
        {1, "3", "4", "1.01."},  // its source 1. is a group: the first leaf source instead
    };
    for (const Case &c : cases) {
        form->ItemTree->setSelected(form->RootNode->child(c.node));
        v = newRowValues(form.get());
        EXPECT_EQ(v.fend, QString::fromLatin1(c.fend)) << c.node;
        EXPECT_EQ(v.dept, QString::fromLatin1(c.dept)) << c.node;
        EXPECT_EQ(v.origin, QString::fromLatin1(c.origin)) << c.node;
    }

    // Selecting the root again keeps the last organisation's values; a child is stored with them.
    form->ItemTree->setSelected(form->RootNode->child(0));
    addRow(form.get(), QStringLiteral("01"), QStringLiteral("一中"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CFB_ORGANISE WHERE Inc = 1 AND Id = '1.01.' AND Parent = '1.'"
                                    " AND Fend_Id = 5 AND Dept_Id = 6 AND Ori_Id = '2.'")),
              QStringLiteral("1"));
    form->ItemTree->setSelected(form->RootNode);
    // 5 comes from the organisation selected before; the default at the root right after opening
    // was 3.
    EXPECT_EQ(newRowValues(form.get()).fend, QStringLiteral("5"));
}

TEST_F(Organises, ASupportModeOrDepartmentZeroIsTakenAtTheRoot)
{
    lookups();
    // Mode 0 sorts ahead of 3 and so becomes the first entry. It has to count as a real code, not
    // as a sign that no value was found.
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 0, '未定')"));
    auto form = open<TOrganise>();
    const Values v = newRowValues(form.get());
    EXPECT_EQ(v.fend, QStringLiteral("0"));
    EXPECT_EQ(v.dept, QStringLiteral("4"));
}

TEST_F(Organises, WithoutReferenceDataTheMessageSaysWhichTableToFillFirst)
{
    auto form = open<TOrganise>();
    // Nothing yet: all three tables are named, in the order they are set up, and no row starts.
    form->AppendClick();
    ASSERT_EQ(host.messages.size(), 1);
    const QString all = host.messages.last().text;
    // indexOf() gives -1 for a missing name, so the check below proves presence as well as order:
    // fend is at least 0 and each following position is larger.
    const qsizetype fend = all.indexOf(QStringLiteral("“财政供养方式”")), dept = all.indexOf(QStringLiteral("“预算归口部门”")),
                    origin = all.indexOf(QStringLiteral("“资金来源”"));
    EXPECT_TRUE(fend >= 0 && fend < dept && dept < origin) << all.toStdString();
    EXPECT_EQ(form->ItemDataSet->state(), DataSet::State::Browse);

    // Filled in another window meanwhile: only what is still missing is named. A group
    // source cannot be an organisation's own.
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款')"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '教育')"));
    addNode("CFB_ORIGIN", 1, QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("财政资金"), true);
    // InsertClick() checks the tables as AppendClick() does, and by their present content: the
    // mode and department added after the form opened are no longer named.
    form->InsertClick();
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_FALSE(host.messages.last().text.contains(QStringLiteral("“财政供养方式”")));
    EXPECT_TRUE(host.messages.last().text.contains(QStringLiteral("“资金来源”")));

    // Typing into the empty grid starts a row all the same: the status line says what it lacks.
    GridDriver(form->ItemGrid).enter(QStringLiteral("Item"), QStringLiteral("1"));
    ASSERT_FALSE(host.statusTexts.isEmpty());
    EXPECT_TRUE(host.statusTexts.last().contains(QStringLiteral("“资金来源”")));
    form->CancelClick();

    addNode("CFB_ORIGIN", 1, QStringLiteral("1.01."), QStringLiteral("01"), QStringLiteral("1."), QStringLiteral("一般预算"), false);
    addRow(form.get(), QStringLiteral("1"), QStringLiteral("一中"));
    // Still the two earlier messages: the new row started without complaint and took the one leaf
    // source, 1.01.
    EXPECT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1 AND Id = '1.' AND Ori_Id = '1.01.'")), 1);
}

TEST_F(Organises, ACopyBeforeItsReferenceTablesSaysWhichToCopyFirst)
{
    // Unit 2 is copied from and has its reference rows. Its organisation uses mode 1, department 1
    // and source 1., and unit 1 must have these same codes before the copy goes through.
    referenceData(2);
    addNode("CFB_ORGANISE", 2, QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("教育系统"), true,
            QStringLiteral("Fend_Id, Dept_Id, Ori_Id"), QStringLiteral("1, 1, '1.'"));
    host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (1, 1, '教育')"));
    host.copySourceInc = 2;
    auto form = open<TOrganise>();
    // Copying is on offer while unit 1 has no organisations. A refused copy leaves it so, and a
    // successful one ends it, as the checks below show.
    ASSERT_TRUE(tool(form.get(), tbOpen));

    // Only the department is here yet: the two tables still missing are named, nothing is copied.
    form->OpenClick();
    ASSERT_EQ(host.messages.size(), 1);
    const QString text = host.messages[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("“财政供养方式”"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("“资金来源”"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("“预算归口部门”"))) << text.toStdString();
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1")), 0);
    EXPECT_TRUE(tool(form.get(), tbOpen));

    // A support mode of another code does not stand in for the one the organisations use.
    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 7, '其他')"));
    // This supplies the source 1., so just the support mode is still missing: unit 1 has mode 7,
    // but the organisation needs mode 1.
    addNode("CFB_ORIGIN", 1, QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("财政拨款"), false);
    form->OpenClick();
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_TRUE(host.messages[1].text.contains(QStringLiteral("“财政供养方式”")));
    EXPECT_FALSE(host.messages[1].text.contains(QStringLiteral("“资金来源”")));

    host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (1, 1, '全额拨款')"));
    form->OpenClick();
    EXPECT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.db().count(QStringLiteral("CFB_ORGANISE"), QStringLiteral("Inc = 1 AND Id = '1.' AND Fend_Id = 1")), 1);
    EXPECT_EQ(form->RootNode->count(), 1);
    EXPECT_FALSE(tool(form.get(), tbOpen));
}

TEST_F(Organises, SourcesUsedByBudgetsOrOrganisationsAndUsedOrganisationsCannotBeDeleted)
{
    lookups();
    addNode("CFB_ORIGIN", 1, QStringLiteral("3."), QStringLiteral("3"), QStringLiteral("."), QStringLiteral("其他"), false);
    addNode("CFB_ORIGIN", 1, QStringLiteral("5."), QStringLiteral("5"), QStringLiteral("."), QStringLiteral("空闲"), false);
    addNode("CFB_ORIGIN", 1, QStringLiteral("6."), QStringLiteral("6"), QStringLiteral("."), QStringLiteral("两者"), false);
    addOrganisation(QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("一中"), false, 3, 4, QStringLiteral("2."));
    // Source 6. is used by this organisation and by an amount further down, so it would be listed
    // twice if UsedIds were gathered from both without dropping duplicates.
    addOrganisation(QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("二中"), false, 3, 4, QStringLiteral("6."));
    addBudgetUse(QStringLiteral("1."), QStringLiteral("1."), QStringLiteral("1."));
    host.db().exec(QStringLiteral("INSERT INTO CFB_ORIEXT (Inc, IsYear, Org_Id, Pro_Id, Item_Id, Ori_Id, MoneyData)"
                                  " VALUES (1, 2024, '1.', '1.', '1.', '3.', 50), (1, 2024, '1.', '1.', '1.', '6.', 50)"));
    auto form = open<TOriginEdit>();
    QStringList used = form->UsedIds; // each once, whatever order DISTINCT gives
    used.sort();
    EXPECT_EQ(used, (QStringList{QStringLiteral("2."), QStringLiteral("3."), QStringLiteral("6.")}));
    struct Case { const char *code; bool deletable; };
    // 1 has a child, 2 is only an organisation's source (no budget data), 3 has amounts,
    // 6 has amounts and is an organisation's source, 5 is free.
    for (const Case &c : {Case{"1", false}, Case{"2", false}, Case{"3", false}, Case{"6", false}, Case{"5", true}}) {
        // The state of the delete button depends on the current row, so the form has to move to
        // the code before the button is read.
        goToCode(form.get(), QString::fromLatin1(c.code));
        EXPECT_EQ(tool(form.get(), tbDelete), c.deletable) << c.code;
    }

    form->AppendClick();
    // IsPivotal starts false in a new row; one press of Space turns it on, and the save stores 1.
    // Code 4 is not taken by the rows above.
    EXPECT_FALSE(form->ItemDataSet->fieldByName(QStringLiteral("IsPivotal")).asBoolean());
    GridDriver grid(form->ItemGrid);
    grid.enter(QStringLiteral("Item"), QStringLiteral("4"));
    grid.enter(QStringLiteral("Name"), QStringLiteral("重点"));
    grid.selectField(QStringLiteral("IsPivotal"));
    grid.key(Qt::Key_Space);
    form->SaveClick();
    EXPECT_EQ(scalar(QStringLiteral("SELECT IsPivotal FROM CFB_ORIGIN WHERE Inc = 1 AND Id = '4.'")), QStringLiteral("1"));

    // An organisation with budget data is kept as well; one without is free.
    auto organisations = open<TOrganise>();
    // Being given a source does not lock an organisation: 2. has source 6. but no budget data, so
    // 1. alone is listed.
    EXPECT_EQ(organisations->UsedIds, QStringList{QStringLiteral("1.")});
    for (const Case &c : {Case{"1", false}, Case{"2", true}}) {
        goToCode(organisations.get(), QString::fromLatin1(c.code));
        EXPECT_EQ(tool(organisations.get(), tbDelete), c.deletable) << c.code;
    }
}
