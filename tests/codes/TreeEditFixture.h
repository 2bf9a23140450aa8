#pragma once

#include "tests/support/GridDriver.h"
#include "tests/support/TestHost.h"

#include "platform/data/SqlText.h"
#include "codes/TreeItemEdits.h"
#include "platform/data/Query.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/TreeNode.h"
#include "platform/widgets/TreeView.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

/// A test host and the small helpers the tree editor tests share: rows of the code tables
/// written directly, budget data that uses them, and the editor's toolbar and tree.
class TreeEditTest : public ::testing::Test
{
protected:
    TreeEditTest() = default;
    /// Over a PostgreSQL database of its own with these database-level settings.
    explicit TreeEditTest(const QStringList &postgresSettings) : host(true, QString(), postgresSettings) {}

    TestHost host;

    template<class Form>
    std::unique_ptr<Form> open()
    {
        std::unique_ptr<Form> form(CreateUserForm<Form>(nullptr));
        form->show();
        return form;
    }

    /// A row of a hierarchical table; \a extra are further "Column = value" literals.
    void addNode(const char *table, int inc, const QString &id, const QString &item, const QString &parent,
                 const QString &name, bool isClass, const QString &extraColumns = QString(),
                 const QString &extraValues = QString())
    {
        host.db().exec(QStringLiteral("INSERT INTO %1 (Inc, Id, Item, Parent, Name, IsClass%2) VALUES (%3, %4, %5, %6, %7, %8%9)")
                           .arg(QString::fromLatin1(table), extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns)
                           .arg(inc)
                           .arg(sqlQuoted(id), sqlQuoted(item), sqlQuoted(parent), sqlQuoted(name))
                           .arg(isClass ? 1 : 0)
                           .arg(extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
    }
    void addItem(int inc, const QString &id, const QString &item, const QString &parent, const QString &name, bool isClass)
    {
        addNode("CFB_BUDITEM", inc, id, item, parent, name, isClass, QStringLiteral("IsIn"), QStringLiteral("0"));
    }
    /// The three-level example, in unit \a inc.
    void threeLevels(int inc = 1)
    {
        addItem(inc, QStringLiteral("2."), QStringLiteral("2"), QStringLiteral("."), QStringLiteral("一般公共服务"), true);
        addItem(inc, QStringLiteral("2.01."), QStringLiteral("01"), QStringLiteral("2."), QStringLiteral("人大事务"), true);
        addItem(inc, QStringLiteral("2.01.03."), QStringLiteral("03"), QStringLiteral("2.01."), QStringLiteral("机关服务"), false);
    }
    /// The smallest reference data an organisation needs: support mode 1, department 1, source 1.
    void referenceData(int inc = 1)
    {
        host.db().exec(QStringLiteral("INSERT INTO CFB_FEND (Inc, Id, Caption) VALUES (%1, 1, '全额拨款')").arg(inc));
        host.db().exec(QStringLiteral("INSERT INTO CFB_DEPT (Inc, Id, Caption) VALUES (%1, 1, '教育')").arg(inc));
        addNode("CFB_ORIGIN", inc, QStringLiteral("1."), QStringLiteral("1"), QStringLiteral("."), QStringLiteral("财政拨款"), false);
    }
    void addOrganisation(const QString &id, const QString &item, const QString &parent, const QString &name, bool isClass,
                         int fend = 1, int dept = 1, const QString &origin = QStringLiteral("1."))
    {
        addNode("CFB_ORGANISE", 1, id, item, parent, name, isClass, QStringLiteral("Fend_Id, Dept_Id, Ori_Id"),
                QStringLiteral("%1, %2, %3").arg(fend).arg(dept).arg(sqlQuoted(origin)));
    }
    /// A budget line of unit 1 that uses an organisation, a project and an item (created
    /// when missing, with the reference data they need).
    void addBudgetUse(const QString &org, const QString &project, const QString &item)
    {
        if (host.db().count(QStringLiteral("CFB_FEND"), QStringLiteral("Inc = 1")) == 0)
            referenceData();
        auto missing = [this](const char *table, const QString &id) {
            return host.db().count(QString::fromLatin1(table), QStringLiteral("Inc = 1 AND Id = ") + sqlQuoted(id)) == 0;
        };
        auto code = [](const QString &id) { return id.section(QLatin1Char('.'), -2, -2); };
        auto parent = [](const QString &id) {
            const QString p = id.section(QLatin1Char('.'), 0, -3);
            return p.isEmpty() ? QStringLiteral(".") : p + QLatin1Char('.');
        };
        if (missing("CFB_ORGANISE", org))
            addOrganisation(org, code(org), parent(org), QStringLiteral("单位"), false);
        if (missing("CFB_PROJECT", project))
            addNode("CFB_PROJECT", 1, project, code(project), parent(project), QStringLiteral("项目"), false);
        if (missing("CFB_BUDITEM", item))
            addItem(1, item, code(item), parent(item), QStringLiteral("科目"), false);
        host.db().exec(QStringLiteral("INSERT INTO CFB_BUDEXT (Inc, IsYear, Org_Id, Pro_Id, Item_Id, MoneyData) VALUES (1, 2024, %1, %2, %3, 100)")
                           .arg(sqlQuoted(org), sqlQuoted(project), sqlQuoted(item)));
    }

    QString scalar(const QString &statement) { return host.db().scalar(statement); }
    bool tool(QObject *form, TUserToolBar button) { return host.toolState(form, button).value_or(false); }
    /// The texts of a node's children.
    static QStringList childTexts(const TreeNode *node)
    {
        QStringList texts;
        for (int i = 0; i < node->count(); ++i)
            texts << node->child(i)->text();
        return texts;
    }
    /// Appends a row, types its code and name into the grid and saves it.
    static void addRow(TTreeItemEdit *form, const QString &code, const QString &name)
    {
        GridDriver grid(form->ItemGrid);
        form->AppendClick();
        grid.enter(QStringLiteral("Item"), code);
        grid.enter(QStringLiteral("Name"), name);
        form->SaveClick();
    }
    /// Makes the grid's current row the one with \a code (fails the test when there is none).
    static void goToCode(TTreeItemEdit *form, const QString &code)
    {
        ASSERT_TRUE(form->ItemDataSet->locate(QStringLiteral("Item"), code)) << code.toStdString();
    }
};
