// The screenshot mode's answer to a window that asks first (scripts/screenshot.sh STEP+first).
#include "host/HostProgram.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QComboBox>
#include <QDialog>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Builds a dialog with a year box and a tree, lets answerWithFirstChoices fill it in, and checks
// that it was accepted with the first year and the first leaf.
TEST(ScreenshotStep, ADialogIsAnsweredWithItsFirstChoices)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *years = new QComboBox(&dialog);
    years->addItems({QStringLiteral("2024 年度"), QStringLiteral("2025 年度"), QStringLiteral("2026 年度")});
    // Starts on the last year, so that index 0 can only come from the call.
    years->setCurrentIndex(2);
    auto *tree = new TreeView(&dialog);
    layout->addWidget(years);
    layout->addWidget(tree);
    TreeNode *root = tree->addChild(nullptr, QStringLiteral("本级"));
    TreeNode *group = tree->addChild(root, QStringLiteral("01. 办公室"));
    TreeNode *leaf = tree->addChild(group, QStringLiteral("01.001. 市委办公室"));
    tree->addChild(group, QStringLiteral("01.002. 市政府办公室"));
    tree->addChild(root, QStringLiteral("02. 教育"));
    tree->setSelected(root);

    HostProgram::answerWithFirstChoices(dialog);
    EXPECT_EQ(years->currentIndex(), 0);
    // The choice goes down through first children, 本级, 01., 01.001., and does not stop at the root
    // selected beforehand.
    EXPECT_EQ(tree->selected(), leaf);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
