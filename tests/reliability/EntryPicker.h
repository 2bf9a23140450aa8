#pragma once

// Answers the organisation picker of the entry window as an operator does: the organisation
// (or "." for the whole unit) and the year 2025 chosen, OK pressed.

#include "codes/OrganiseOpens.h"
#include "codes/TreeItemForms.h"
#include "tests/support/TestHost.h"

#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QComboBox>

inline void answerOrganisePicker(TestHost &host, const QString &org)
{
    host.onModal = [org](QDialog *dialog) -> int {
        auto *picker = qobject_cast<TOrganiseOpen *>(dialog);
        if (!picker)
            return QDialog::Rejected;
        TreeNode *node = picker->ItemTree->topLevelNode(0);
        while (node && org != u"." && TTreeItemForm::NodeCode(node) != org) {
            node->expand();
            TreeNode *next = nullptr;
            for (int i = 0; i < node->count() && !next; ++i)
                if (org.startsWith(TTreeItemForm::NodeCode(node->child(i))))
                    next = node->child(i);
            node = next;
        }
        if (!node)
            return QDialog::Rejected;
        picker->ItemTree->setSelected(node);
        const int at = picker->BudgetYear->findText(QStringLiteral("2025"), Qt::MatchStartsWith);
        if (at >= 0)
            picker->BudgetYear->setCurrentIndex(at);
        return QDialog::Accepted;
    };
}
