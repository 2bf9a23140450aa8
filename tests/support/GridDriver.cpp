#include "GridDriver.h"

#include "platform/data/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridColumn.h"

#include <QTableView>
#include <QTest>

void GridDriver::select(int row, const QString &fieldName)
{
    m_grid->dataSet()->setRecNo(row + 1);
    m_grid->setSelectedField(fieldName);
}

void GridDriver::selectField(const QString &fieldName)
{
    m_grid->setSelectedField(fieldName);
}

QWidget *GridDriver::target() const
{
    if (QWidget *editor = m_grid->editor())
        return editor;
    return m_grid->view();
}

void GridDriver::type(const QString &text)
{
    // QTest maps only ASCII to keys; other characters arrive as text, as an input method sends them.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClicks(target(), QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, target(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void GridDriver::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(target(), key, modifiers);
}

void GridDriver::enter(const QString &fieldName, const QString &text)
{
    selectField(fieldName);
    type(text);
    key(Qt::Key_Tab);
}

QString GridDriver::text(int row, const QString &fieldName) const
{
    return m_grid->cellText(row, m_grid->columnByFieldName(fieldName));
}
