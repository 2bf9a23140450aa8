/*
 * Lets the user pick a budget year and a node of the organisation tree, and translates both into
 * values for the owner. FormCreate fills the year list and adds the unit's root node; each later
 * change of the selection swaps the option panel and enables or disables BitBtn1. The getters keep
 * no copy of the choices but read the widgets live, so they must be called while the dialog still
 * exists.
 */
#include "OrganiseOpens.h"
#include "ui_OrganiseOpens.h"

#include "platform/data/Query.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QButtonGroup>
#include <QDate>

#include <algorithm>
#include <QLayout>

TOrganiseOpen::TOrganiseOpen(QWidget *owner)
    : TTreeItemForm(owner)
    , ui(std::make_unique<Ui::TOrganiseOpen>())
{
    setFormStyle(FormStyle::Dialog);
    setHelpKeyword(QStringLiteral("OrganiseOpen.htm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    PanelButton = new QFrame(this);
    ui->setupUi(PanelButton);
    layout()->addWidget(PanelButton);
    layout()->setContentsMargins(10, 10, 10, 10);
    resize(380, 424);

    BudgetYear = ui->BudgetYear;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    ExpendTo = ui->ExpendTo;
    DataOption = ui->DataOption;
    AskData = ui->AskData;
    BudgetData = ui->BudgetData;

    QFont yearFont(QStringLiteral("Tahoma"));
    yearFont.setPixelSize(13);
    yearFont.setBold(true);
    BudgetYear->setFont(yearFont);

    // The button ids are the values that expendTo() returns and setExpendTo() takes, so
    // renumbering them changes what the owner reads.
    m_expendTo = new QButtonGroup(this);
    m_expendTo->addButton(ui->ExpendToItem, 0);
    m_expendTo->addButton(ui->ExpendToOrganise, 1);
    m_expendTo->addButton(ui->ExpendToChildren, 2);
    // The two option panels share one spot: only one of them shows at a time.
    DataOption->hide();

    // Programmatic changes count as clicks too, as the owner's setting of the boxes does.
    connect(AskData, &QCheckBox::toggled, this, [this] { AskDataClick(AskData); });
    connect(BudgetData, &QCheckBox::toggled, this, [this] { AskDataClick(BudgetData); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(ItemTree, BudgetYear);
}

TOrganiseOpen::~TOrganiseOpen() = default;

void TOrganiseOpen::FormCreate(QObject *sender)
{
    CodeTable = QStringLiteral("CFB_ORGANISE");
    TTreeItemForm::FormCreate(sender);

    const int thisYear = QDate::currentDate().year();
    int firstYear = thisYear;
    ADOQuery->close();
    ADOQuery->clearSql();
    // MIN without GROUP BY yields one row even when the unit has no budget at all, so eof() does
    // not tell that case; the test for a year above 2000 decides whether firstYear moves.
    ADOQuery->addSql(QStringLiteral("SELECT MIN(IsYear) AS MinYear FROM CFB_BUDEXT"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(GetInc()));
    if (OpenQuery(ADOQuery) && !ADOQuery->eof()) {
        const int minYear = ADOQuery->fieldByName(QStringLiteral("MinYear")).asInteger();
        // This year is always offered, also when the earliest budget is a later one.
        if (minYear > 2000)
            firstYear = std::min(minYear, thisYear);
    }
    ADOQuery->close();

    BudgetYear->clear();
    // With 2021 as the earliest year and 2024 as this one, the list runs from 2021 to 2025, and
    // index 2024 - 2021 = 3 preselects this year.
    for (int y = firstYear; y <= thisYear + 1; ++y)
        BudgetYear->addItem(QString::number(y) + QStringLiteral(" 年度"));
    BudgetYear->setCurrentIndex(thisYear - firstYear);

    // The owner reads the selected node after an OK, so there always is one.
    AddUnitRoot();
    ItemTree->setFocus();
}

void TOrganiseOpen::ItemTreeChange(TreeNode *node)
{
    TTreeItemForm::ItemTreeChange(node);
    // A node with the leaf image gets the amount boxes; any other node, and no selection at all,
    // gets ExpendTo.
    const bool single = node && node->imageIndex() == ItemImage;
    DataOption->setVisible(single);
    ExpendTo->setVisible(!single);
    BitBtn1->setEnabled(node != nullptr);
}

void TOrganiseOpen::AskDataClick(QObject *sender)
{
    // Checking the other box below fires toggled again; that nested call ends here, since one box
    // is then checked.
    if (AskData->isChecked() || BudgetData->isChecked())
        return;
    if (sender == AskData)
        BudgetData->setChecked(true);
    else
        AskData->setChecked(true);
}

void TOrganiseOpen::BitBtn1Click()
{
    if (!ItemTree->selected())
        return;
    if (year() == 0) {
        MessageBox(this, QStringLiteral("请选择预算年度!"), QStringLiteral("提示"), QMessageBox::Ok,
                   QMessageBox::Information);
        BudgetYear->setFocus();
        return;
    }
    accept();
}

int TOrganiseOpen::year() const
{
    bool ok = false;
    // "2024 年度" is cut to "2024" and gives 2024; an empty text fails to convert and gives 0, which
    // BitBtn1Click() refuses.
    const int value = BudgetYear->currentText().left(4).toInt(&ok);
    return ok ? value : 0;
}

TreeNode *TOrganiseOpen::selectedNode() const
{
    return ItemTree->selected();
}

TOrganiseOpen::Choice TOrganiseOpen::choice() const
{
    const TreeNode *node = ItemTree->selected();
    if (!node)
        return Choice::None;
    // The level is tested before the image, so the root counts as the whole unit whichever image
    // it carries.
    if (node->level() == 0)
        return Choice::WholeUnit;
    return node->imageIndex() == ItemImage ? Choice::Organisation : Choice::Group;
}

QString TOrganiseOpen::organiseId() const
{
    const TreeNode *node = ItemTree->selected();
    if (!node)
        return QString();
    // The root stands for the unit whatever its caption holds.
    return node->level() == 0 ? QStringLiteral(".") : NodeCode(node);
}

QString TOrganiseOpen::organiseName() const
{
    const TreeNode *node = ItemTree->selected();
    if (!node)
        return QString();
    return node->level() == 0 ? GetIncName() : NodeName(node);
}

int TOrganiseOpen::expendTo() const
{
    // checkedId() is -1 while no button is checked.
    return m_expendTo->checkedId();
}

void TOrganiseOpen::setExpendTo(int index)
{
    // An index outside 0 to 2 finds no button and leaves the choice as it was.
    if (QAbstractButton *button = m_expendTo->button(index))
        button->setChecked(true);
}

bool TOrganiseOpen::askData() const
{
    return AskData->isChecked();
}

bool TOrganiseOpen::budgetData() const
{
    return BudgetData->isChecked();
}
