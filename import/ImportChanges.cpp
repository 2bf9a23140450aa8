/*
 * Lays out a planned import as a read-only table, one row per changed cell, with the totals of
 * both amount kinds below it. Everything is built in the constructor from the ImportPlan, which is
 * neither changed nor kept, so the dialog shows the plan as it was at that moment. The dialog
 * applies nothing itself: its result tells ImportCommands::importFrom whether to go on to apply
 * and save.
 */
#include "ImportChanges.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The flags leave out ItemIsEditable, which a new item has by default, so a cell can be selected
// but not typed over. The table takes ownership of the item in setItem.
QTableWidgetItem *item(const QString &text, bool amount = false)
{
    auto *i = new QTableWidgetItem(text);
    i->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (amount)
        i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return i;
}

// Adds a plus to a rise only: from 100 to 150 the difference 50 gets a "+" in front, while zero
// and negative amounts keep their plain display text.
QString signedText(Currency amount)
{
    return (amount > Currency() ? QStringLiteral("+") : QString()) + amount.toDisplayString();
}

} // namespace

TImportChanges::TImportChanges(const ImportPlan &plan, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportChanges"));
    setWindowTitle(QStringLiteral("导入 %1 - %2 处改动").arg(QFileInfo(plan.fileName).fileName()).arg(plan.changes.size()));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("以下改动将按本窗口的保存规则存入预算单位 %1 的 %2 年度预算。确定后保存，取消则不改动。")
                                 .arg(plan.organiseId)
                                 .arg(plan.year),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    ChangeTable = new QTableWidget(int(plan.changes.size()), 9, this);
    ChangeTable->setObjectName(QStringLiteral("ChangeTable"));
    ChangeTable->setHorizontalHeaderLabels({QStringLiteral("单元格"), QStringLiteral("项目编码"), QStringLiteral("项目名称"),
                                            QStringLiteral("科目"), QStringLiteral("科目名称"), QStringLiteral("类别"),
                                            QStringLiteral("原数"), QStringLiteral("新数"), QStringLiteral("差额")});
    ChangeTable->verticalHeader()->setVisible(false);
    ChangeTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ChangeTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows follow the order of plan.changes; sorting is not switched on, so row r stays change r
    // while the cells are filled.
    for (int r = 0; r < plan.changes.size(); ++r) {
        const ImportChange &c = plan.changes[r];
        // Joined as a spreadsheet reference, such as 预算表!F7, so the operator can find the cell in
        // the workbook.
        ChangeTable->setItem(r, 0, item(c.sheet + QLatin1Char('!') + c.cell));
        ChangeTable->setItem(r, 1, item(c.projectId));
        ChangeTable->setItem(r, 2, item(c.projectName));
        ChangeTable->setItem(r, 3, item(c.itemId));
        ChangeTable->setItem(r, 4, item(c.itemName));
        ChangeTable->setItem(r, 5, item(c.kind()));
        ChangeTable->setItem(r, 6, item(c.before.toDisplayString(), true));
        ChangeTable->setItem(r, 7, item(c.after.toDisplayString(), true));
        ChangeTable->setItem(r, 8, item(signedText(c.difference()), true));
    }
    ChangeTable->resizeColumnsToContents();
    // The names take the room that is left; the amounts keep their width.
    ChangeTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    ChangeTable->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(ChangeTable, 1);

    TotalsLabel = new QLabel(this);
    TotalsLabel->setObjectName(QStringLiteral("TotalsLabel"));
    // All six texts go into one arg() call, which replaces the markers in a single pass; the
    // differences are computed here from the plan's before and after totals.
    TotalsLabel->setText(QStringLiteral("申请数合计：%1 → %2（%3）\n核定数合计：%4 → %5（%6）")
                             .arg(plan.askBefore.toDisplayString(), plan.askAfter.toDisplayString(),
                                  signedText(plan.askAfter - plan.askBefore), plan.moneyBefore.toDisplayString(),
                                  plan.moneyAfter.toDisplayString(), signedText(plan.moneyAfter - plan.moneyBefore)));
    layout->addWidget(TotalsLabel);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Both buttons merely close the dialog with a result; closing it any other way also counts as
    // not accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(860, 420);
}
