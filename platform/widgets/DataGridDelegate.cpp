/*
 * Paints grid cells, shows tooltips for cut text and builds the in-place editors, taking text,
 * style and check state from the grid rather than from the model index. An edit starts in the
 * grid, which sets its pending text and asks a view to edit; createEditor then records the new
 * widget in the grid's m_editor, and setEditorData fills it from the pending text. Key presses and
 * focus losses in the editor go back to the grid, which reads the entry through editorText and
 * editorPickIndex and stores it itself.
 */
#include "DataGridDelegate.h"

#include "DataGrid.h"
#include "DataGridColumn.h"
#include "TextAdvances_p.h"
#include "platform/data/DataSet.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolTip>

DataGridDelegate::DataGridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void DataGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    DataGridColumn *column = m_grid->column(index.column());
    if (!column)
        return;
    ++m_painted;
    const int row = index.row();
    const CellStyle style = m_grid->cellStyle(row, index.column(), option.rect, option.palette);
    QColor background = style.background;
    QColor text = style.fontColor;
    if (style.selected) {
        // While a cell is being edited the editor widget holds the focus, not the view, so
        // isEditing() keeps the active highlight colour.
        const bool focused = m_grid->view()->hasFocus() || m_grid->isEditing();
        const QColor highlight = option.palette.color(focused ? QPalette::Active : QPalette::Inactive,
                                                      QPalette::Highlight);
        // A text drawn invisible stays invisible on the highlight.
        text = text == background ? highlight : option.palette.color(focused ? QPalette::Active : QPalette::Inactive,
                                                                    QPalette::HighlightedText);
        background = highlight;
    }
    painter->save();
    painter->fillRect(option.rect, background);
    // A margin of 2 pixels at the sides and 1 above and below: a 100 x 20 cell leaves 96 x 18.
    // helpEvent() and DataGrid::pressCell() use the same numbers and must change along with these.
    const QRect inner = option.rect.adjusted(2, 1, -2, -1);
    if (column->checkBoxes()) {
        QStyleOptionButton box;
        const QWidget *widget = option.widget;
        QStyle *st = widget ? widget->style() : QApplication::style();
        const QSize size = st->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget).size();
        box.rect = QStyle::alignedRect(Qt::LeftToRight, column->alignment(), size, inner);
        box.state = QStyle::State_Enabled
            | (m_grid->cellChecked(row, column) ? QStyle::State_On : QStyle::State_Off);
        box.palette = option.palette;
        st->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    } else {
        painter->setFont(style.font);
        painter->setPen(text);
        const QString shown = m_grid->cellText(row, column);
        if (column->wordWrap()) {
            // Wrapped text can need more lines than the row is high; the clip keeps them out of
            // the cells below until restore() lifts it.
            painter->setClipRect(inner);
            painter->drawText(inner, int(column->alignment()) | Qt::TextWordWrap, shown);
        } else {
            // Most cells are amounts that fit: eliding them would only shape them once more.
            const QString elided = m_grid->numberAdvances(style.font).knownToFit(shown, inner.width())
                                       ? shown
                                       : QFontMetrics(style.font).elidedText(shown, Qt::ElideRight, inner.width());
            painter->drawText(inner, int(column->alignment()) | Qt::TextSingleLine, elided);
        }
    }
    painter->restore();
}

bool DataGridDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    DataGridColumn *column = m_grid->column(index.column());
    if (event->type() != QEvent::ToolTip || !column || column->checkBoxes())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = m_grid->cellText(index.row(), column);
    const QFont font = m_grid->cellStyle(index.row(), index.column(), option.rect, option.palette).font;
    const QRect inner = option.rect.adjusted(2, 1, -2, -1); // as paint() draws it
    // Wrapped text is measured in a box of the cell's width and 1 << 20 = 1048576 pixels high, so
    // its height is not limited: three lines of 16 pixels give 48 and do not fit an inner height
    // of 18. Other text is compared by its unelided width.
    const bool fits = column->wordWrap()
        ? QFontMetrics(font).boundingRect(QRect(0, 0, inner.width(), 1 << 20), Qt::TextWordWrap, text).height() <= inner.height()
        : QFontMetrics(font).horizontalAdvance(text) <= inner.width();
    if (text.isEmpty() || fits) {
        // Takes away a tip still showing from a neighbouring cell.
        QToolTip::hideText();
        return true;
    }
    // As rich text, so that long notes wrap; the text itself stays plain.
    QToolTip::showText(event->globalPos(),
                       QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped()), view, option.rect);
    return true;
}

// Runs inside the view->edit() call of DataGrid::openEditorAt(). With nullptr returned, m_editor
// stays empty and openEditorAt() reports failure.
QWidget *DataGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    DataGridColumn *column = m_grid->column(index.column());
    if (!column)
        return nullptr;
    QWidget *editor = nullptr;
    if (column->hasPickList()) {
        auto *combo = new QComboBox(parent);
        combo->addItems(column->pickList());
        combo->setMaxVisibleItems(column->dropDownRows());
        combo->setFrame(false);
        // activated is emitted for a choice by the user, not for setCurrentIndex(), so
        // preselecting an entry in setEditorData() or startTyping() does not commit it.
        connect(combo, &QComboBox::activated, m_grid, [grid = m_grid, combo](int i) { grid->editorPicked(combo, i); });
        editor = combo;
    } else {
        auto *line = new QLineEdit(parent);
        line->setFrame(false);
        line->setAlignment(column->alignment() & Qt::AlignHorizontal_Mask);
        const int f = m_grid->fieldIndex(column);
        if (f >= 0 && m_grid->dataSet()) {
            const FieldDef &def = m_grid->dataSet()->fieldDef(f);
            // A field size of 10 stops typing at ten UTF-16 units; a size of 0 or another field
            // type sets no limit here.
            if (def.type == FieldType::String && def.size > 0)
                line->setMaxLength(def.size);
        }
        editor = line;
    }
    editor->setFont(column->font());
    m_grid->m_editor = editor;
    return editor;
}

void DataGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    Q_UNUSED(index);
    // The view also calls this when the model reports changed data; without the flag, such a
    // refresh would overwrite what the user has typed.
    if (!m_grid->m_hasPendingText)
        return; // only when the grid opens the editor
    const QString text = m_grid->m_pendingText;
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(text);
        line->end(false);
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // A text that is not in the list gives -1, which leaves the drop-down without a choice.
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    }
}

void DataGridDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}

void DataGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

// Gives an empty string for a null pointer or another kind of widget, since qobject_cast then
// yields null.
QString DataGridDelegate::editorText(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // A paste cut at the column's length can end in half of a character beyond the
        // basic plane, which no database stores; the half is left out.
        QString text = line->text();
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        return text;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText();
    return QString();
}

// For a line edit the result is -1, which DataGrid::applyEntry() takes as "look the text up in the
// pick list".
int DataGridDelegate::editorPickIndex(QWidget *editor)
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentIndex();
    return -1;
}

// Replaces the base class's filter without calling it, so Qt's own Tab, Enter, Escape and
// focus-out handling of editors does not run beside the grid's. Returning true consumes the event;
// false lets the editor have it.
bool DataGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (!editor)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return m_grid->handleKey(static_cast<QKeyEvent *>(event), true);
    case QEvent::ShortcutOverride: {
        // Keys the grid handles must reach it rather than a shortcut of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // An accepted ShortcutOverride makes Qt deliver the key as an ordinary KeyPress, which
            // then comes through the case above.
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::FocusOut:
        m_grid->editorFocusLost(editor);
        return false;
    default:
        return false;
    }
}
