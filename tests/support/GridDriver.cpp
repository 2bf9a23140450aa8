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
    // A character beyond the basic plane (two UTF-16 units) arrives whole, in one event.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 128)
            QTest::keyClicks(target(), QString(c));
        else if (c.isHighSurrogate() && i + 1 < text.size())
            QTest::sendKeyEvent(QTest::Click, target(), Qt::Key_unknown, text.mid(i++, 2), Qt::NoModifier);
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

bool GridDriver::editing() const
{
    return m_grid->editor() != nullptr;
}

QString GridDriver::text(int row, const QString &fieldName) const
{
    return m_grid->cellText(row, m_grid->columnByFieldName(fieldName));
}
