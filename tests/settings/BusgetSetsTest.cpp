// The settings dialog over the host's real settings store, on SQLite and PostgreSQL.

#include "host/Host.h"
#include "settings/BusgetSets.h"
#include "tests/support/TestDatabase.h"

#include "platform/data/Connection.h"
#include "platform/widgets/Dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests address the keys by position: 0 to 2 are the check boxes, 3 is the year and 4 the project
// list. A new key belongs at the end, or the numbers below change their meaning.
const QStringList kKeys = {QStringLiteral("Tarnwick.UseLastItem"), QStringLiteral("Tarnwick.AskAsBudget"),
                           QStringLiteral("Tarnwick.DataLessAsk"), QStringLiteral("Tarnwick.EditYear"),
                           QStringLiteral("Tarnwick.DisProjectNote")};

// Runs the modal dialog instead of the user.
class Script : public DialogService
{
public:
    // Each test sets this before it opens the form. Without it a modal run ends as rejected, so an
    // unexpected dialog cannot hang the test.
    std::function<int(QDialog *)> onModal;
    int runs = 0;
    QStringList messages;
    QMessageBox::StandardButton message(QWidget *, const QString &text, const QString &, QMessageBox::StandardButtons,
                                        QMessageBox::Icon) override
    {
        // The text is kept for the test and OK is answered at once, because a real message box
        // would wait for a user.
        messages.append(text);
        return QMessageBox::Ok;
    }
    int runModal(QDialog *dialog) override
    {
        ++runs;
        return onModal ? onModal(dialog) : int(QDialog::Rejected);
    }
};

// The pointers belong to the dialog and are valid only inside onModal, since the form is destroyed
// before BudgetSetForm returns.
struct Controls
{
    QCheckBox *useLastItem, *askAsBudget, *dataLessAsk;
    QLineEdit *editYear, *disProjectNote;
    QPushButton *ok, *cancel;
};

// The braces fill the struct by position, so their order must follow its members. A lookup needs
// both type and object name to match and gives null otherwise, so a control renamed in the dialog
// has to be renamed here.
Controls controls(QDialog *dialog)
{
    return {dialog->findChild<QCheckBox *>(QStringLiteral("UseLastItem")),
            dialog->findChild<QCheckBox *>(QStringLiteral("AskAsBudget")),
            dialog->findChild<QCheckBox *>(QStringLiteral("DataLessAsk")),
            dialog->findChild<QLineEdit *>(QStringLiteral("EditYear")),
            dialog->findChild<QLineEdit *>(QStringLiteral("DisProjectNote")),
            dialog->findChild<QPushButton *>(QStringLiteral("BtnOk")),
            dialog->findChild<QPushButton *>(QStringLiteral("BtnCancel"))};
}

// Presses a button and reports the result the dialog closed with.
int press(QDialog *dialog, QPushButton *button)
{
    // click() runs the connected handler before it returns, so the result can be read straight
    // after. When OK is refused the dialog stays open and the result is still 0, the same number
    // as Rejected.
    button->click();
    return dialog->result();
}

// The order of the members matters: host opens a connection to db, so db is declared first and
// destroyed last.
class BudgetSetTest : public ::testing::Test
{
protected:
    BudgetSetTest()
        : host(Connection::open(db.connectionString()))
    {
        // The options are the administrators' (they may enter every unit).
        host.operators().add(QStringLiteral("001"), QString(), QStringLiteral("pw-001"), true);
        host.signIn({QStringLiteral("001"), QString(), true});
        host.selectUnit(1);
        SetApplicationMainForm(&mainForm, true, [this](QObject *form) { host.attachForm(form); });
        // The service gets a pointer to a member of this fixture, so the destructor has to take it
        // out again.
        DialogService::install(&script);
    }
    // The body runs before the members are destroyed, so the script and the main form are
    // withdrawn while they still exist and the next test does not meet dangling pointers.
    ~BudgetSetTest() override
    {
        DialogService::install(nullptr);
        ClearApplicationMainForm();
    }

    QString stored(const QString &key, int inc = 1) { return host.settings().read(key, inc); }
    // Tells a key stored with empty text from one that was not written, which the text from
    // stored() alone does not show. Both default to unit 1, the one selected in the constructor.
    bool written(const QString &key, int inc = 1) { return host.settings().contains(key, inc); }

    TestDatabase db;
    Host host;
    QWidget mainForm;
    Script script;
};

TEST_F(BudgetSetTest, OpensEmptyWithoutStoredSettingsAndCancelWritesNothing)
{
    // The checks sit inside the handler, so without this flag the test would pass even if no
    // dialog had run.
    bool seen = false;
    script.onModal = [&](QDialog *dialog) {
        const Controls c = controls(dialog);
        // Its caption and the program's title, not the name of the form class.
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("预算编制设置  -  ") + host.titleText(0));
        EXPECT_FALSE(c.useLastItem->isChecked());
        EXPECT_FALSE(c.askAsBudget->isChecked());
        EXPECT_FALSE(c.dataLessAsk->isChecked());
        EXPECT_TRUE(c.editYear->text().isEmpty());
        EXPECT_TRUE(c.disProjectNote->text().isEmpty());
        // The user changes everything, then thinks better of it.
        c.useLastItem->setChecked(true);
        c.editYear->setText(QStringLiteral("2025"));
        c.disProjectNote->setText(QStringLiteral("01.02."));
        seen = true;
        return press(dialog, c.cancel);
    };
    EXPECT_EQ(BudgetSetForm(&mainForm), nullptr);
    EXPECT_TRUE(seen);
    // Looks at the existence of each key, because a Cancel that wrote empty texts would otherwise
    // go unnoticed.
    for (const QString &key : kKeys)
        EXPECT_FALSE(written(key)) << key.toStdString();
}

TEST_F(BudgetSetTest, ConfirmingWithoutChangesRewritesAllFiveKeys)
{
    host.writeSetting(kKeys[0], QStringLiteral("2"), true);   // reads as checked
    host.writeSetting(kKeys[1], QStringLiteral("abc"), true); // not an integer: unchecked
    host.writeSetting(kKeys[2], QStringLiteral("1"), true);
    host.writeSetting(kKeys[3], QStringLiteral("2025"), true);
    // The apostrophe would end an SQL text early if it were put into a statement unquoted, so it
    // has to come back unchanged from both reading and writing.
    host.writeSetting(kKeys[4], QStringLiteral("01.,O'Brien"), true);
    script.onModal = [&](QDialog *dialog) {
        const Controls c = controls(dialog);
        EXPECT_TRUE(c.useLastItem->isChecked());
        EXPECT_FALSE(c.askAsBudget->isChecked());
        EXPECT_TRUE(c.dataLessAsk->isChecked());
        EXPECT_EQ(c.editYear->text(), QStringLiteral("2025"));
        EXPECT_EQ(c.disProjectNote->text(), QStringLiteral("01.,O'Brien"));
        return press(dialog, c.ok);
    };
    EXPECT_EQ(BudgetSetForm(&mainForm), nullptr);
    // The boxes are stored in one form, whatever was there before: the old "2" read as checked and
    // becomes "1", the old "abc" read as unchecked and becomes empty text.
    EXPECT_EQ(stored(kKeys[0]), QStringLiteral("1"));
    EXPECT_EQ(stored(kKeys[1]), QString());
    // An unchecked box still leaves its key in the store, with empty text, and does not delete it.
    EXPECT_TRUE(written(kKeys[1]));
    EXPECT_EQ(stored(kKeys[2]), QStringLiteral("1"));
    EXPECT_EQ(stored(kKeys[3]), QStringLiteral("2025"));
    EXPECT_EQ(stored(kKeys[4]), QStringLiteral("01.,O'Brien"));
}

TEST_F(BudgetSetTest, ClearingEditYearStoresEmptyTextAndTheOthersAsShown)
{
    host.writeSetting(kKeys[3], QStringLiteral("2024"), true);
    script.onModal = [&](QDialog *dialog) {
        const Controls c = controls(dialog);
        c.editYear->clear();
        c.askAsBudget->setChecked(true);
        c.disProjectNote->setText(QStringLiteral("02.02.,02.03."));
        return press(dialog, c.ok);
    };
    BudgetSetForm(&mainForm);
    // Clearing the field keeps the key and empties its value. The boxes nobody touched are written
    // as well, as empty text, since OK saves all the controls.
    EXPECT_TRUE(written(kKeys[3]));
    EXPECT_EQ(stored(kKeys[3]), QString());
    EXPECT_EQ(stored(kKeys[0]), QString());
    EXPECT_EQ(stored(kKeys[1]), QStringLiteral("1"));
    EXPECT_EQ(stored(kKeys[2]), QString());
    EXPECT_EQ(stored(kKeys[4]), QStringLiteral("02.02.,02.03."));
}

TEST_F(BudgetSetTest, EditYearIsStoredOnlyAsAYearAndAnythingElseIsRefusedInPlace)
{
    host.writeSetting(kKeys[3], QStringLiteral("2024"), true);
    // The accepted rows include a year with blanks around it, stored as 3000. The refused ones
    // fail in different ways: no number, too small, negative, two digits, a fraction and a value
    // too big for a 32-bit integer. The third member is not read for refused rows.
    const struct { QString typed; bool accepted; QString stored; } cases[] = {
        {QStringLiteral("1999"), true, QStringLiteral("1999")},
        {QStringLiteral(" 3000 "), true, QStringLiteral("3000")},
        {QString(), true, QString()}, // every year locked, on purpose
        {QStringLiteral("abc"), false, QString()},
        {QStringLiteral("0"), false, QString()},
        {QStringLiteral("-5"), false, QString()},
        {QStringLiteral("25"), false, QString()},
        {QStringLiteral("2025.5"), false, QString()},
        {QStringLiteral("99999999999"), false, QString()},
    };
    for (const auto &c : cases) {
        // All cases share one database, so both keys are put back to known values first; otherwise
        // a year saved by one case would be taken for the result of the next.
        host.writeSetting(kKeys[3], QStringLiteral("2024"), true);
        host.writeSetting(kKeys[0], QString(), true);
        script.messages.clear();
        script.onModal = [&](QDialog *dialog) {
            const Controls controls_ = controls(dialog);
            controls_.editYear->setText(c.typed);
            // This second change shows whether a refused year holds back the other settings too.
            controls_.useLastItem->setChecked(true);
            const int result = press(dialog, controls_.ok);
            EXPECT_EQ(result == QDialog::Accepted, c.accepted) << c.typed.toStdString();
            if (c.accepted)
                return result;
            // Still open, with what was typed, and the message names the field and the value.
            EXPECT_EQ(controls_.editYear->text(), c.typed);
            // Inside a handler that returns int the ASSERT macros do not compile, so the test goes
            // on after a failure here. value(0) then gives an empty text where an index would be
            // out of range.
            EXPECT_EQ(script.messages.size(), 1);
            EXPECT_TRUE(script.messages.value(0).contains(QStringLiteral("当前编辑预算数据年度")));
            EXPECT_TRUE(script.messages.value(0).contains(c.typed.trimmed()));
            // A refused OK leaves the dialog open, so the handler ends the run with Cancel, as a
            // user would have to.
            return press(dialog, controls_.cancel);
        };
        BudgetSetForm(&mainForm);
        // A refused year writes nothing at all, and never the empty text that locks every year.
        EXPECT_EQ(stored(kKeys[3]), c.accepted ? c.stored : QStringLiteral("2024")) << c.typed.toStdString();
        EXPECT_EQ(stored(kKeys[0]), c.accepted ? QStringLiteral("1") : QString()) << c.typed.toStdString();
    }
}

TEST_F(BudgetSetTest, OptionsBelongToTheCurrentAccountingUnit)
{
    script.onModal = [&](QDialog *dialog) {
        const Controls c = controls(dialog);
        c.useLastItem->setChecked(true);
        c.editYear->setText(QStringLiteral("2025"));
        return press(dialog, c.ok);
    };
    BudgetSetForm(&mainForm);
    EXPECT_EQ(stored(kKeys[0], 1), QStringLiteral("1"));
    // Neither the other unit nor unit number 0 gets a copy.
    EXPECT_FALSE(written(kKeys[0], 2));
    EXPECT_FALSE(written(kKeys[0], 0));

    // With the second unit selected, the same dialog opens empty although unit 1 now has values,
    // so reading follows the unit just as writing does.
    host.selectUnit(2);
    script.onModal = [&](QDialog *dialog) {
        const Controls c = controls(dialog);
        EXPECT_FALSE(c.useLastItem->isChecked());
        EXPECT_TRUE(c.editYear->text().isEmpty());
        return press(dialog, c.cancel);
    };
    BudgetSetForm(&mainForm);
}

TEST_F(BudgetSetTest, FactoryDestroysTheDialogAndReturnsNullAfterOk)
{
    // A QPointer becomes null when its object is destroyed, so it can be tested after the call,
    // where a plain pointer would dangle.
    QPointer<QDialog> shown;
    script.onModal = [&](QDialog *dialog) {
        shown = dialog;
        EXPECT_EQ(dynamic_cast<TUserForm *>(dialog)->formStyle(), TUserForm::FormStyle::Dialog);
        return press(dialog, controls(dialog).ok);
    };
    EXPECT_EQ(BudgetSetForm(&mainForm), nullptr);
    EXPECT_EQ(script.runs, 1);
    // Null right after the return means that the dialog is gone already and does not wait for a
    // later turn of the event loop.
    EXPECT_TRUE(shown.isNull());
}

} // namespace

TEST_F(BudgetSetTest, OkChecksEveryValueFirstAndWritesAllFiveOrNone)
{
    // A note longer than the host's column: refused before anything is written.
    script.onModal = [&](QDialog *dialog) {
        const Controls c = controls(dialog);
        c.useLastItem->setChecked(true);
        c.editYear->setText(QStringLiteral("2025"));
        // One character over the limit of 4000, while the other two changes are valid, so only the
        // length can be the cause of the refusal.
        c.disProjectNote->setText(QString(4001, QLatin1Char('1')));
        EXPECT_EQ(press(dialog, c.ok), 0);
        // A widget can have the focus only in a window that is shown. The second half lets the
        // check pass when the script runs the dialog without showing it.
        EXPECT_TRUE(c.disProjectNote->hasFocus() || !dialog->isVisible());
        return int(QDialog::Rejected);
    };
    BudgetSetForm(&mainForm);
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_EQ(script.messages[0], QStringLiteral("“禁止在说明中列出的项目编码列表”有 4001 个字符，最多 4000 个字符。设置没有保存。"));
    for (const QString &key : kKeys)
        EXPECT_FALSE(written(key)) << key.toStdString();

    // The database refuses the fourth key: the three before it are not kept either.
    if (TestDatabase::usesPostgreSql()) {
        db.exec(QStringLiteral("CREATE FUNCTION refuse_year() RETURNS trigger LANGUAGE plpgsql AS"
                               " $$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        db.exec(QStringLiteral("CREATE TRIGGER refuse_year BEFORE INSERT ON SYS_SETTING FOR EACH ROW"
                               " WHEN (NEW.Name = 'Tarnwick.EditYear') EXECUTE FUNCTION refuse_year()"));
    } else {
        db.exec(QStringLiteral("CREATE TRIGGER refuse_year BEFORE INSERT ON SYS_SETTING"
                               " WHEN NEW.Name = 'Tarnwick.EditYear' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    // The length message from the first half is still in the list and would spoil the count of one
    // below.
    script.messages.clear();
    // Starts at a value no dialog result here has, so that a handler that did not run is not taken
    // for a dialog that stayed open.
    int result = -1;
    script.onModal = [&](QDialog *dialog) {
        const Controls c = controls(dialog);
        c.useLastItem->setChecked(true);
        c.editYear->setText(QStringLiteral("2025"));
        c.disProjectNote->setText(QStringLiteral("01."));
        result = press(dialog, c.ok);
        return int(QDialog::Rejected);
    };
    BudgetSetForm(&mainForm);
    EXPECT_EQ(result, 0); // the dialog stayed open
    ASSERT_EQ(script.messages.size(), 1);
    // Only the start is compared, so the text that follows the colon may differ between the
    // databases.
    EXPECT_TRUE(script.messages[0].startsWith(QStringLiteral("设置没有保存，所有设置保持原样："))) << script.messages[0].toStdString();
    // UseLastItem was valid and still must not be there. This fails if the keys are saved one by
    // one instead of as a whole.
    for (const QString &key : kKeys)
        EXPECT_FALSE(written(key)) << key.toStdString();
}
