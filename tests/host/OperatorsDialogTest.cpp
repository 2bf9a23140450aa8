// The administrator's dialogs: operators with their rights, and new operators' entries.

#include "HostFixture.h"

#include "host/OperatorDialog.h"
#include "host/OperatorsDialog.h"
#include "host/UnitsDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

// Starts with administrator "admin" signed in on unit 1 and plain operator "li", who has no rights
// yet. Counts in the tests build on these two operators and on units 1 and 2.
class OperatorsDialogTest : public HostFixture
{
protected:
    OperatorsDialogTest()
    {
        host.operators().add(QStringLiteral("admin"), QString(), QStringLiteral("pw-admin"), true);
        host.operators().add(QStringLiteral("li"), QStringLiteral("李四"), QStringLiteral("pw-li"), false);
        host.signIn({QStringLiteral("admin"), QString(), true});
        host.selectUnit(1);
    }

    // The rights table cell of a unit (row) and right (column) for the selected operator.
    static QTableWidgetItem *cell(OperatorsDialog &dialog, int inc, const QString &right)
    {
        // The row is found by the unit number kept in the header item's UserRole, so it does not
        // depend on the order of units; the column is the right's position in rightKeys(). An
        // unknown unit or right gives null, and callers use the result unchecked, so they must
        // name existing ones.
        QTableWidget *table = dialog.rightsTable();
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->verticalHeaderItem(row)->data(Qt::UserRole).toInt() == inc)
                return table->item(row, int(OperatorStore::rightKeys().indexOf(right)));
        return nullptr;
    }
};

TEST_F(OperatorsDialogTest, TickingARightGrantsItAndUntickingRevokesIt)
{
    // Granted before the dialog is built, so the first checks show that it reads existing rights.
    host.operators().grant(QStringLiteral("li"), 2, QStringLiteral("Delete"));
    OperatorsDialog dialog(host);
    ASSERT_TRUE(dialog.selectOperator(QStringLiteral("li")));
    ASSERT_EQ(dialog.rightsTable()->rowCount(), 2);
    EXPECT_EQ(cell(dialog, 2, QStringLiteral("Delete"))->checkState(), Qt::Checked);
    EXPECT_EQ(cell(dialog, 1, QStringLiteral("Edit"))->checkState(), Qt::Unchecked);

    // A tick is written to the store at once: the rights are read back below while the dialog is
    // still open and nothing has been confirmed.
    cell(dialog, 1, QStringLiteral("Edit"))->setCheckState(Qt::Checked);
    cell(dialog, 2, QStringLiteral("Delete"))->setCheckState(Qt::Unchecked);
    EXPECT_EQ(host.operators().rights(QStringLiteral("li"), 1), QStringList{QStringLiteral("Edit")});
    EXPECT_TRUE(host.operators().rights(QStringLiteral("li"), 2).isEmpty());

    // An administrator's rights are all shown and cannot be changed one by one.
    ASSERT_TRUE(dialog.selectOperator(QStringLiteral("admin")));
    // "admin" was granted nothing here, so the tick comes from the administrator flag, not from a
    // stored right.
    EXPECT_EQ(cell(dialog, 1, QStringLiteral("Origin"))->checkState(), Qt::Checked);
    EXPECT_FALSE(cell(dialog, 1, QStringLiteral("Origin"))->flags() & Qt::ItemIsEnabled);
}

TEST_F(OperatorsDialogTest, NewOperatorEntriesAreCheckedBeforeAnythingIsStored)
{
    const struct { QString code, password, confirm; bool accepted; } cases[] = {
        {QStringLiteral("zhao"), QStringLiteral("pw-1"), QStringLiteral("pw-1"), true},
        {QStringLiteral("zhao"), QStringLiteral("pw-1"), QStringLiteral("pw-2"), false},
        {QStringLiteral("zhao"), QString(), QString(), false},
        {QString(), QStringLiteral("pw-1"), QStringLiteral("pw-1"), false},
    };
    for (const auto &c : cases) {
        // This dialog is built without a host, so tryAccept can judge only the entries themselves:
        // code and password present, and both passwords equal.
        OperatorDialog dialog(OperatorDialog::Mode::NewOperator);
        dialog.codeEdit()->setText(c.code);
        dialog.passwordEdit()->setText(c.password);
        dialog.confirmEdit()->setText(c.confirm);
        // Messages pile up over the cases, so the count is taken before each one. It must stay the
        // same on acceptance and grow on refusal.
        const int messages = int(dialogs.messages.size());
        dialog.tryAccept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.code.toStdString();
        EXPECT_EQ(int(dialogs.messages.size()) == messages, c.accepted) << "a refusal says why";
    }
}

TEST_F(OperatorsDialogTest, AddingAnOperatorThroughTheDialog)
{
    // Set before the button is clicked, because the click does not return until the modal dialog
    // has finished.
    dialogs.onModal = [](QDialog *dialog) {
        auto *entry = dynamic_cast<OperatorDialog *>(dialog);
        EXPECT_NE(entry, nullptr);
        entry->codeEdit()->setText(QStringLiteral("zhao"));
        entry->nameEdit()->setText(QStringLiteral("赵六"));
        entry->passwordEdit()->setText(QStringLiteral("pw-zhao"));
        entry->confirmEdit()->setText(QStringLiteral("pw-zhao"));
        entry->tryAccept();
        return entry->result();
    };
    OperatorsDialog dialog(host);
    const int before = dialog.operatorList()->count();
    // The button is found by its caption. If none matched, nothing would be clicked and the count
    // below would fail.
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("新增..."))
            button->click();
    EXPECT_EQ(dialog.operatorList()->count(), before + 1);
    EXPECT_EQ(dialog.currentCode(), QStringLiteral("zhao"));
    EXPECT_TRUE(host.operators().logOn(QStringLiteral("zhao"), QStringLiteral("pw-zhao")).ok);
}

TEST_F(OperatorsDialogTest, ARefusedNewOperatorKeepsTheDialogOpenWithWhatWasTyped)
{
    // An invalid code, then one that exists, then a valid one: the same dialog all along.
    const QStringList codes = {QStringLiteral("李 四"), QStringLiteral("li"), QStringLiteral("zhao")};
    // Counts the tries made inside one run of the dialog. That the second code, "li", is taken can
    // be known only from the store, so adding has to be attempted while the dialog is still open.
    int attempts = 0;
    dialogs.onModal = [&](QDialog *dialog) {
        auto *entry = dynamic_cast<OperatorDialog *>(dialog);
        EXPECT_NE(entry, nullptr);
        entry->nameEdit()->setText(QStringLiteral("赵六"));
        entry->passwordEdit()->setText(QStringLiteral("pw-zhao"));
        entry->confirmEdit()->setText(QStringLiteral("pw-zhao"));
        for (const QString &code : codes) {
            entry->codeEdit()->setText(code);
            entry->tryAccept();
            ++attempts;
            if (entry->result() == QDialog::Accepted)
                break;
            EXPECT_EQ(entry->codeEdit()->text(), code);
            EXPECT_EQ(entry->nameEdit()->text(), QStringLiteral("赵六"));
            EXPECT_TRUE(dialogs.messages.last().text.contains(code)) << "the refusal names the code";
        }
        return entry->result();
    };
    OperatorsDialog dialog(host);
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("新增..."))
            button->click();
    // Three tries and two refusals, with a message for each refusal. The three operators at the
    // end are "admin", "li" and "zhao", so the refused codes left nothing behind.
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialog.currentCode(), QStringLiteral("zhao"));
    EXPECT_EQ(host.operators().list().size(), 3);
}

TEST_F(OperatorsDialogTest, ARefusedNewUnitKeepsTheDialogOpenWithWhatWasTyped)
{
    // Unit 1 exists: its number is refused, then an empty name, then the unit is added.
    const struct { int inc; QString name; bool accepted; } attempts[] = {
        {1, QStringLiteral("新区财政局"), false},
        {3, QString(), false},
        {3, QStringLiteral("新区财政局"), true},
    };
    int tried = 0;
    dialogs.onModal = [&](QDialog *dialog) {
        // The entry dialog is reached by the object names of its fields, as its class is not used
        // here.
        auto *number = dialog->findChild<QSpinBox *>(QStringLiteral("UnitInc"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("UnitName"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        EXPECT_TRUE(number && name && buttons);
        for (const auto &a : attempts) {
            number->setValue(a.inc);
            name->setText(a.name);
            // Pressing the real OK button takes the same path as a user, including the check that
            // keeps the dialog open.
            buttons->button(QDialogButtonBox::Ok)->click();
            ++tried;
            EXPECT_EQ(dialog->result() == QDialog::Accepted, a.accepted) << a.inc;
            if (dialog->result() == QDialog::Accepted)
                break;
            // The refused number and name must still be in their fields, so that correcting one
            // does not mean typing both again.
            EXPECT_EQ(number->value(), a.inc);
            EXPECT_EQ(name->text(), a.name);
        }
        return dialog->result();
    };
    UnitsDialog dialog(host);
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("新增..."))
            button->click();
    EXPECT_EQ(tried, 3);
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(host.units().name(3), QStringLiteral("新区财政局"));
}

TEST_F(OperatorsDialogTest, TheUnitListSelectsTheUnitWorkedInThenTheOneAdded)
{
    // Unit 2 is chosen before the dialog is built, so that a list simply starting on its first row
    // would not pass.
    host.selectUnit(2);
    UnitsDialog dialog(host);
    QTableWidget *table = dialog.unitTable();
    // Reads the unit number from column 0 of the selected row, and returns 0 when nothing is
    // selected.
    const auto selectedInc = [table] {
        const QList<QTableWidgetItem *> items = table->selectedItems();
        return items.isEmpty() ? 0 : table->item(items.first()->row(), 0)->text().toInt();
    };
    EXPECT_EQ(selectedInc(), 2);

    dialogs.onModal = [](QDialog *entry) {
        entry->findChild<QSpinBox *>(QStringLiteral("UnitInc"))->setValue(3);
        entry->findChild<QLineEdit *>(QStringLiteral("UnitName"))->setText(QStringLiteral("新区财政局"));
        entry->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return entry->result();
    };
    QPushButton *enter = dialog.findChild<QPushButton *>(QStringLiteral("EnterUnit"));
    ASSERT_NE(enter, nullptr);
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("新增..."))
            button->click();
    // The selection has moved from unit 2 to the new unit 3, so entering needs no further choice.
    EXPECT_EQ(selectedInc(), 3);
    enter->click();
    EXPECT_EQ(dialog.enteredInc(), 3);

    // Nothing selected: 进入 says so instead of entering the row that has the focus frame.
    UnitsDialog again(host);
    // Clearing the selection leaves the table's current cell where it was, so the dialog has to
    // look at the selection and not at the current row. enteredInc() then stays 0.
    again.unitTable()->clearSelection();
    again.findChild<QPushButton *>(QStringLiteral("EnterUnit"))->click();
    EXPECT_EQ(again.enteredInc(), 0);
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.messages.last().text, QStringLiteral("请先在列表中选择一个核算单位。"));
}

} // namespace
