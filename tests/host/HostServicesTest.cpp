// The service block as the host fills it, answered from the host's real state.

#include "HostFixture.h"

#include "host/CopySourceDialog.h"
#include "host/HostServices.h"

#include "platform/data/DataError.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QAction>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QSet>

namespace {

// Calls the entries of the service block as a module would and checks them against the host's
// database, rights and dialogs. The constructor signs in a plain clerk in unit 1 and fills the
// block from that host, so each test starts with the same limited rights and widens them where it
// needs to. The scripted dialogs stand in for the user: message boxes are collected in order, and
// modal runs are answered by a callback that can look into the dialog. Message and run counts add
// up within a test, so later checks build on earlier calls.
class HostServicesTest : public HostFixture
{
protected:
    HostServicesTest()
    {
        signInPlain();
        HostServices::fill(block, &host);
    }
    THostServices block;
};

// Statements that return no rows are executed and SELECTs are opened, both through the same call.
// A failure comes back as false with one message box, not as an exception.
TEST_F(HostServicesTest, OpenQueryOpensSelectsExecutesTheRestAndReportsFailures)
{
    Query insert;
    // The two pieces form one statement, and the query has no connection of its own: OpenQuery
    // gives it the host's.
    insert.addSql(QStringLiteral("INSERT INTO SYS_INC (Inc, Name)"));
    insert.addSql(QStringLiteral("VALUES (7, '第七单位')"));
    EXPECT_TRUE(block.OpenQuery(&insert));
    EXPECT_EQ(insert.connection(), &host.connection());

    // Reads the row the first query inserted, which shows that the insert really ran.
    Query select;
    select.addSql(QStringLiteral("SELECT Name FROM SYS_INC WHERE Inc = 7"));
    ASSERT_TRUE(block.OpenQuery(&select));
    ASSERT_EQ(select.recordCount(), 1);
    EXPECT_EQ(select.field(0).asString(), QStringLiteral("第七单位"));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // A failed query stays closed, and the message names the missing table. The comparison ignores
    // case because engines may fold an unquoted name.
    Query bad;
    bad.addSql(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
    EXPECT_FALSE(block.OpenQuery(&bad));
    EXPECT_FALSE(bad.isActive());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive))
        << dialogs.messages[0].text.toStdString();

    // Unit 7 exists already, so the insert is refused. The message count goes from 1 to 2 and the
    // table still holds one such row.
    Query duplicate;
    duplicate.addSql(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (7, 'x')"));
    EXPECT_FALSE(block.OpenQuery(&duplicate));
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(db.count(QStringLiteral("SYS_INC"), QStringLiteral("Inc = 7")), 1);
}

TEST_F(HostServicesTest, SessionAndDatabaseAnswers)
{
    EXPECT_EQ(block.GetInc(), 1);
    EXPECT_EQ(block.GetIncName(), QStringLiteral("第一单位"));
    EXPECT_EQ(block.GetOperator(), QStringLiteral("clerk"));
    EXPECT_FALSE(block.GetTitleText(0).isEmpty());
    EXPECT_EQ(block.GetConnectionString(), db.connectionString());
    EXPECT_TRUE(block.TableExists(QStringLiteral("SYS_INC")));
    // The table is found although the name is given in lower case.
    EXPECT_TRUE(block.TableExists(QStringLiteral("sys_setting")));
    EXPECT_FALSE(block.TableExists(QStringLiteral("CFB_NOWHERE")));
    // The names are SQL column types. Boolean shares SMALLINT with the small integer, while Word
    // takes the wider INTEGER.
    EXPECT_EQ(block.GetFieldTypeName(FieldType::SmallInt), QStringLiteral("SMALLINT"));
    EXPECT_EQ(block.GetFieldTypeName(FieldType::Boolean), QStringLiteral("SMALLINT"));
    EXPECT_EQ(block.GetFieldTypeName(FieldType::Word), QStringLiteral("INTEGER"));
    EXPECT_EQ(block.GetFieldTypeName(FieldType::Currency), QStringLiteral("NUMERIC(19,4)"));
    QWidget form;
    // For this bare widget the menu entry's caption is the window title.
    form.setWindowTitle(QStringLiteral("预算归口部门"));
    EXPECT_EQ(block.GetMenuEntry(&form).caption, QStringLiteral("预算归口部门"));
}

// The last argument chooses the scope: true keeps a value for the current unit, false keeps one
// for the whole database. The same key can hold both side by side.
TEST_F(HostServicesTest, SettingsArePerUnitOrForTheWholeDatabase)
{
    const QString key = QStringLiteral("Tarnwick.EditYear");
    EXPECT_EQ(block.ReadSetting(key, true), QString());
    // The options are the administrators': a clerk's writes store nothing, said once.
    block.WriteSetting(key, QStringLiteral("2025"), true);
    block.WriteSetting(key, QStringLiteral("1999"), false);
    EXPECT_EQ(db.count(QStringLiteral("SYS_SETTING")), 0);
    EXPECT_EQ(dialogs.messages.size(), 1);
    // The new right counts at once, without signing in again.
    host.operators().setAdmin(QStringLiteral("clerk"), true);
    block.WriteSetting(key, QStringLiteral("2025"), true);
    block.WriteSetting(key, QStringLiteral("1999"), false);
    EXPECT_EQ(block.ReadSetting(key, true), QStringLiteral("2025"));
    EXPECT_EQ(block.ReadSetting(key, false), QStringLiteral("1999"));
    block.WriteSetting(key, QStringLiteral("2026"), true); // overwrite, not a second row
    EXPECT_EQ(block.ReadSetting(key, true), QStringLiteral("2026"));
    // One row for unit 1 and one for the whole database; the overwrite with 2026 added none.
    EXPECT_EQ(db.count(QStringLiteral("SYS_SETTING")), 2);
    host.operators().grant(QStringLiteral("clerk"), 2, QStringLiteral("Origin"));
    host.selectUnit(2);
    // Unit 2 has no value of its own, and the read returns an empty text. It falls back neither to
    // unit 1's 2026 nor to the database-wide 1999.
    EXPECT_EQ(block.ReadSetting(key, true), QString());
    EXPECT_EQ(block.ReadSetting(key, false), QStringLiteral("1999"));
    // Texts are kept exactly, quotes and all.
    block.WriteSetting(QStringLiteral("Tarnwick.DisProjectNote"), QStringLiteral("01.,O'Neil,\"x\""), true);
    EXPECT_EQ(block.ReadSetting(QStringLiteral("Tarnwick.DisProjectNote"), true), QStringLiteral("01.,O'Neil,\"x\""));
}

// Works on the store itself rather than through the block, so the clerk's missing administrator
// right plays no part and only the lengths decide.
TEST_F(HostServicesTest, TheSettingsStoreRefusesWhatItsColumnsCannotHoldOnEveryEngine)
{
    SettingsStore &store = host.settings();
    const QString key = QStringLiteral("Tarnwick.DisProjectNote");
    // One character that takes two UTF-16 units, so a text of MaxValueLength of them has twice
    // that size() and must still fit. In the fourth case a single one is added to a full text,
    // which makes it one character too long.
    const QString beyondThePlane = QString::fromUcs4(U"\U0001F600");
    const struct
    {
        QString key, value;
        bool stored;
    } cases[] = {
        {key, QString(SettingsStore::MaxValueLength, QLatin1Char('x')), true},
        {key, beyondThePlane.repeated(SettingsStore::MaxValueLength), true}, // characters, not UTF-16 units
        {key, QString(SettingsStore::MaxValueLength + 1, QLatin1Char('x')), false},
        {key, QString(SettingsStore::MaxValueLength, QChar(0x4E2D)) + beyondThePlane, false},
        {QString(SettingsStore::MaxKeyLength, QLatin1Char('k')), QStringLiteral("1"), true},
        {QString(SettingsStore::MaxKeyLength + 1, QLatin1Char('k')), QStringLiteral("1"), false},
    };
    for (const auto &c : cases) {
        // Every case starts from a known value in unit 1, so a refused write can be seen to have
        // left it alone.
        store.write(key, QStringLiteral("before"), 1);
        QString refusal;
        // Only DataError is expected; an exception of another type would fail the test. The
        // refusal text stays empty when the write succeeds.
        try {
            store.write(c.key, c.value, 1);
        } catch (const DataError &error) {
            refusal = error.message();
            EXPECT_EQ(error.kind(), DataError::Kind::TooLong);
        }
        // Checks both directions: what fits must not be refused, and what does not fit must not be
        // cut and stored silently.
        EXPECT_EQ(refusal.isEmpty(), c.stored) << c.key.size() << " " << c.value.size() << " " << refusal.toStdString();
        if (c.stored)
            EXPECT_EQ(store.read(c.key, 1), c.value);
        else {
            EXPECT_TRUE(refusal.contains(QStringLiteral("最多只能有"))) << refusal.toStdString();
            EXPECT_EQ(store.read(key, 1), QStringLiteral("before"));
        }
    }
}

TEST_F(HostServicesTest, SelectCopySourceOffersOtherUnitsWithRowsAndAttachesTheQuery)
{
    db.exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (3, '第三单位')"));
    // A table made for this test, so the units with rows are known exactly: 2 and 3 here, 4 below,
    // and none for the current unit 1.
    db.exec(QStringLiteral("CREATE TABLE COPY_T (Inc INTEGER NOT NULL, Id INTEGER NOT NULL)"));
    db.exec(QStringLiteral("INSERT INTO COPY_T (Inc, Id) VALUES (2, 1)"));
    db.exec(QStringLiteral("INSERT INTO COPY_T (Inc, Id) VALUES (2, 2)"));
    db.exec(QStringLiteral("INSERT INTO COPY_T (Inc, Id) VALUES (3, 1)"));
    // Unit 4 has rows too, but the clerk holds no right there: it is never offered.
    db.exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (4, '第四单位')"));
    db.exec(QStringLiteral("INSERT INTO COPY_T (Inc, Id) VALUES (4, 1)"));
    // Any right in a unit is enough to copy from it: "Origin" opens unit 2 and "Delete" unit 3.
    host.operators().grant(QStringLiteral("clerk"), 2, QStringLiteral("Origin"));
    host.operators().grant(QStringLiteral("clerk"), 3, QStringLiteral("Delete"));

    QList<int> offered;
    // Tries all four units, using the result of selectInc to learn which ones the dialog offers.
    // The checks inside are EXPECT because gtest's ASSERT macros need a function that returns
    // void.
    dialogs.onModal = [&](QDialog *dialog) {
        auto *choice = dynamic_cast<CopySourceDialog *>(dialog);
        EXPECT_NE(choice, nullptr);
        EXPECT_TRUE(dialog->windowTitle().startsWith(QStringLiteral("预算归口部门")));
        for (int inc : {1, 2, 3, 4})
            if (choice->selectInc(inc))
                offered.append(inc);
        // Makes the final choice explicit after the trial selections; this is the unit the call
        // must return.
        choice->selectInc(3);
        return int(QDialog::Accepted);
    };
    Query query;
    EXPECT_EQ(block.SelectCopySource(&query, QStringLiteral("COPY_T"), QStringLiteral("Inc"), QStringLiteral("预算归口部门")), 3);
    EXPECT_EQ(offered, (QList<int>{2, 3}));
    EXPECT_EQ(query.connection(), &host.connection());

    // A cancelled dialog gives 0, which callers can tell from a unit number.
    dialogs.onModal = [](QDialog *) { return int(QDialog::Rejected); };
    EXPECT_EQ(block.SelectCopySource(&query, QStringLiteral("COPY_T"), QStringLiteral("Inc"), QStringLiteral("t")), 0);

    // Nothing to copy from a unit he may read: said so, and 0.
    db.exec(QStringLiteral("DELETE FROM COPY_T WHERE Inc <> 1 AND Inc <> 4"));
    // Only unit 4's rows are left, and the clerk may not see them. The run count must stay the
    // same, so a message appears instead of an empty dialog.
    const int runs = dialogs.modalRuns;
    EXPECT_EQ(block.SelectCopySource(&query, QStringLiteral("COPY_T"), QStringLiteral("Inc"), QStringLiteral("t")), 0);
    EXPECT_EQ(dialogs.modalRuns, runs);
    EXPECT_EQ(dialogs.messages.size(), 1);

    // Copying writes the current unit's table: without "Edit" nothing is offered.
    db.exec(QStringLiteral("INSERT INTO COPY_T (Inc, Id) VALUES (2, 1)"));
    // Unit 2 has a row again, so a source exists. "Delete" replaces "Edit" in unit 1, so the clerk
    // still holds a right there and the refusal can only come from the lack of "Edit".
    host.operators().revoke(QStringLiteral("clerk"), 1, QStringLiteral("Edit"));
    host.operators().grant(QStringLiteral("clerk"), 1, QStringLiteral("Delete"));
    EXPECT_EQ(block.SelectCopySource(&query, QStringLiteral("COPY_T"), QStringLiteral("Inc"), QStringLiteral("t")), 0);
    EXPECT_EQ(dialogs.modalRuns, runs);
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages[1].text.contains(QStringLiteral("“编辑”")));

    // A name that is not a plain identifier never reaches the statement.
    Query other;
    // The refusal returns 0 and the table is still there afterwards. The query receives the host's
    // connection even so.
    EXPECT_EQ(block.SelectCopySource(&other, QStringLiteral("COPY_T; DROP TABLE COPY_T"), QStringLiteral("Inc"), QString()), 0);
    EXPECT_TRUE(block.TableExists(QStringLiteral("COPY_T")));
    EXPECT_EQ(other.connection(), &host.connection());
}

// Callers find an image by name and its partner at the next index, so the order within the list
// matters as much as the names.
TEST_F(HostServicesTest, ImageListHoldsTheNamedImagesWithTheirPairs)
{
    ImageList *images = block.GetImageList();
    ASSERT_NE(images, nullptr);
    QSet<int> named;
    for (const char *name : {"Folder", "Item", "State", "Selected", "Lock", "Inc", "Logon"}) {
        const int index = block.GetImageIndex(QString::fromLatin1(name));
        ASSERT_GE(index, 0) << name;
        ASSERT_LT(index, images->count()) << name;
        EXPECT_FALSE(images->icon(index).isNull()) << name;
        named.insert(index);
    }
    // The set drops duplicates, so a size of 7 proves that no two names share an index.
    EXPECT_EQ(named.size(), 7);
    // The open folder and the empty check box follow their images and are images of their own.
    for (const char *name : {"Folder", "Selected"}) {
        // The partner must lie within the list and must not be one of the seven named images.
        const int next = block.GetImageIndex(QString::fromLatin1(name)) + 1;
        ASSERT_LT(next, images->count());
        EXPECT_FALSE(named.contains(next)) << name;
        EXPECT_FALSE(images->icon(next).isNull());
    }
    // An unknown name gives -1, which is no valid index.
    EXPECT_EQ(block.GetImageIndex(QStringLiteral("Nothing")), -1);
}

TEST_F(HostServicesTest, RefreshColorsGivesReadOnlyCellsAndControlsTheReadOnlyColours)
{
    QSet<QRgb> scheme;
    // Walks the enumerators by their integer values from ucEnableFore to ucGridBack.
    for (int entry = ucEnableFore; entry <= ucGridBack; ++entry) {
        const QColor color = block.GetUserColor(TUserColor(entry));
        EXPECT_TRUE(color.isValid()) << entry;
        scheme.insert(color.rgb());
    }
    // If the two backgrounds were equal, the checks below could not tell a read-only control from
    // an ordinary one.
    EXPECT_NE(block.GetUserColor(ucReadonlyBack), block.GetUserColor(ucEnableBack));

    // The form owns the grid and the edits as its children, which is how one call on the form can
    // reach them all. Each control stands for one state: read-only, disabled or plain.
    QWidget form;
    auto *grid = new DataGrid(&form);
    DataGridColumn *locked = grid->addColumn(QStringLiteral("Id"), QStringLiteral("编码"));
    DataGridColumn *open = grid->addColumn(QStringLiteral("Caption"), QStringLiteral("名称"));
    locked->setReadOnly(true);
    auto *readOnlyEdit = new QLineEdit(&form);
    readOnlyEdit->setReadOnly(true);
    auto *disabledEdit = new QLineEdit(&form);
    disabledEdit->setEnabled(false);
    auto *plainEdit = new QLineEdit(&form);

    block.RefreshColors(&form);
    EXPECT_EQ(locked->color(), block.GetUserColor(ucReadonlyBack));
    EXPECT_EQ(locked->fontColor(), block.GetUserColor(ucReadonlyFore));
    // An invalid colour means the column has none of its own; editable columns are left that way.
    EXPECT_FALSE(open->color().isValid());
    EXPECT_EQ(readOnlyEdit->palette().color(QPalette::Base), block.GetUserColor(ucReadonlyBack));
    EXPECT_EQ(disabledEdit->palette().color(QPalette::Base), block.GetUserColor(ucDisableBack));
    EXPECT_EQ(plainEdit->palette().color(QPalette::Base), block.GetUserColor(ucEnableBack));

    // Editable again: the column loses the read-only colours; a read-only grid locks all.
    locked->setReadOnly(false);
    // The call also takes the grid itself instead of the form around it.
    block.RefreshColors(grid);
    EXPECT_FALSE(locked->color().isValid());
    grid->setReadOnly(true);
    // The second column is not read-only itself; the grid's own state is enough to colour it.
    block.RefreshColors(grid);
    EXPECT_EQ(open->color(), block.GetUserColor(ucReadonlyBack));
}

TEST_F(HostServicesTest, PrintGridPreviewsEveryPageOrAsksForAPrinter)
{
    MemDataSet data;
    data.addFieldDef(QStringLiteral("Name"), FieldType::String, 32);
    data.createDataSet();
    // 150 rows are more than one page holds, so the preview below has to show at least two.
    for (int i = 1; i <= 150; ++i) {
        data.append();
        data.fieldByName(QStringLiteral("Name")).setString(QStringLiteral("单位%1").arg(i));
        data.post();
    }
    DataGrid grid;
    grid.setDataSet(&data);
    grid.addColumn(QStringLiteral("Name"), QStringLiteral("单位|名称"), 160);

    QString shown;
    int pages = 0;
    bool offersPdf = false;
    // The same callback serves both dialogs. It notes the class of the dialog and, if there is a
    // preview inside, its page count.
    dialogs.onModal = [&](QDialog *dialog) {
        shown = QString::fromLatin1(dialog->metaObject()->className());
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>()) {
            // The pages are counted only after the preview has been drawn, and the script never
            // shows the dialog, so the drawing is asked for here.
            preview->updatePreview();
            pages = preview->pageCount();
        }
        for (QAction *action : dialog->findChildren<QAction *>())
            offersPdf = offersPdf || action->text() == QStringLiteral("保存为 PDF");
        // Closing with Rejected means that nothing goes to a printer in the test.
        return int(QDialog::Rejected);
    };
    // The last argument decides the way: true opens the preview, false goes straight to the
    // printer dialog.
    block.PrintGrid(&grid, QStringLiteral("单位一览"), QStringLiteral("2025年"), true);
    EXPECT_EQ(shown, QStringLiteral("QPrintPreviewDialog"));
    EXPECT_GE(pages, 2);
    EXPECT_TRUE(offersPdf);

    block.PrintGrid(&grid, QStringLiteral("单位一览"), QString(), false);
    EXPECT_EQ(shown, QStringLiteral("QPrintDialog"));
    // One modal run for each call; printing directly does not open the preview as well.
    EXPECT_EQ(dialogs.modalRuns, 2);
}

} // namespace
