#include "BatchPicker.h"

#include "codes/OrganiseOpens.h"
#include "codes/TreeItemForms.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

BatchPicker::BatchPicker(DialogService &host) : m_host(host)
{
    DialogService::install(this);
}

BatchPicker::~BatchPicker()
{
    DialogService::install(&m_host);
}

QMessageBox::StandardButton BatchPicker::message(QWidget *parent, const QString &text, const QString &caption,
                                                 QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)
{
    if (icon == QMessageBox::Critical || icon == QMessageBox::Warning)
        m_errorShown = true;
    return m_host.message(parent, text, caption, buttons, icon);
}

int BatchPicker::runModal(QDialog *dialog)
{
    return dialog && dialog == m_picker ? int(QDialog::Accepted) : m_host.runModal(dialog);
}

TreeNode *BatchPicker::findOrganisation(TOrganiseOpen &picker, const QString &id)
{
    TreeNode *root = picker.ItemTree->topLevelNode(0);
    if (!root || id == u".")
        return root;
    return TTreeItemForm::FindNode(picker.ItemTree, root, id);
}
