/*
 * Holds how one grid column looks and behaves, and turns stored values into the text and alignment
 * its cells show. Setters store the new state first and then, with few exceptions, call changed(),
 * which hands the column to its grid together with a flag saying whether the columns must be laid
 * out again. Defaults such as alignment and font are not stored but worked out on each read from
 * the grid and its dataset, so they follow changes there until the column gets its own. Two
 * independent text paths exist: pickText() maps stored keys to list texts, and formatValue()
 * renders numbers by the display format.
 */
#include "DataGridColumn.h"

#include "platform/data/Currency.h"

#include <cmath>
#include <cstdint>

#include "DataGrid.h"
#include "platform/data/DataSet.h"

#include <algorithm>

// The grid must not be null: the setters and several getters dereference it unchecked.
DataGridColumn::DataGridColumn(DataGrid *grid) : m_grid(grid) {}

// Asks the grid each time instead of keeping a position, so moving other columns leaves nothing
// here to update.
int DataGridColumn::index() const
{
    return m_grid->indexOf(this);
}

void DataGridColumn::setIndex(int index)
{
    m_grid->moveColumn(this->index(), index);
}

void DataGridColumn::changed(bool layout)
{
    m_grid->columnChanged(this, layout);
}

void DataGridColumn::setFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    // The cached position belongs to the old name, so it goes back to unknown before the grid is
    // told and may look the field up again.
    m_fieldIndex = -2;
    changed(true);
}

void DataGridColumn::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    changed(true);
}

QStringList DataGridColumn::titleLevels() const
{
    return TitleLayout::levels(m_title);
}

void DataGridColumn::setWidth(int width)
{
    // Clamped before the comparison, so a negative width on a column already at 0 counts as no
    // change.
    width = std::max(width, 0);
    if (m_width == width)
        return;
    m_width = width;
    changed(true);
}

void DataGridColumn::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    changed(true);
}

void DataGridColumn::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    changed(false);
}

Qt::Alignment DataGridColumn::alignment() const
{
    Qt::Alignment h = m_alignment & Qt::AlignHorizontal_Mask;
    Qt::Alignment v = m_alignment & Qt::AlignVertical_Mask;
    // Check boxes take precedence over the field's type. Without a dataset, or when the field is
    // not found in it, the column stays left-aligned.
    if (!m_hAlignSet) {
        h = Qt::AlignLeft;
        if (m_checkBoxes) {
            h = Qt::AlignHCenter;
        } else if (DataSet *ds = m_grid->dataSet()) {
            const int f = m_grid->fieldIndex(this);
            if (f >= 0) {
                switch (ds->fieldDef(f).type) {
                case FieldType::Currency:
                case FieldType::Integer:
                case FieldType::SmallInt:
                case FieldType::Word:
                case FieldType::Float:
                    h = Qt::AlignRight;
                    break;
                default:
                    break;
                }
            }
        }
    }
    if (!m_vAlignSet)
        v = Qt::AlignTop;
    return h | v;
}

void DataGridColumn::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // Each half counts as set only if the argument names it: Qt::AlignRight alone fixes the
    // horizontal part and returns the vertical one to its default, top.
    m_hAlignSet = (alignment & Qt::AlignHorizontal_Mask) != 0;
    m_vAlignSet = (alignment & Qt::AlignVertical_Mask) != 0;
    changed(false);
}

void DataGridColumn::setHorizontalAlignment(Qt::Alignment horizontal)
{
    m_alignment = (m_alignment & Qt::AlignVertical_Mask) | (horizontal & Qt::AlignHorizontal_Mask);
    m_hAlignSet = true;
    changed(false);
}

void DataGridColumn::setVerticalAlignment(Qt::Alignment vertical)
{
    m_alignment = (m_alignment & Qt::AlignHorizontal_Mask) | (vertical & Qt::AlignVertical_Mask);
    m_vAlignSet = true;
    changed(false);
}

void DataGridColumn::setColor(const QColor &color)
{
    m_color = color;
    changed(false);
}

QFont DataGridColumn::font() const
{
    return m_fontSet ? m_font : m_grid->font();
}

void DataGridColumn::setFont(const QFont &font)
{
    m_font = font;
    // Nothing here clears this flag again, so from now on the column ignores changes of the grid's
    // font.
    m_fontSet = true;
    changed(false);
}

void DataGridColumn::setFontColor(const QColor &color)
{
    m_fontColor = color;
    changed(false);
}

void DataGridColumn::setKeyList(const QStringList &keys)
{
    m_keyList = keys;
    m_keyIndex.clear();
    for (int i = int(keys.size()) - 1; i >= 0; --i) // the first of equal keys wins
        m_keyIndex.insert(keys.at(i), i);
    changed(false);
}

void DataGridColumn::setPickList(const QStringList &texts)
{
    m_pickList = texts;
    changed(false);
}

void DataGridColumn::addPick(const QString &key, const QString &text)
{
    // The position is taken before the append, when the list's size is the new entry's index. A
    // repeated key keeps its first position: after "A", "B", "A" the key "A" still maps to 0.
    if (!m_keyIndex.contains(key))
        m_keyIndex.insert(key, int(m_keyList.size()));
    m_keyList.append(key);
    m_pickList.append(text);
    changed(false);
}

void DataGridColumn::clearPicks()
{
    m_keyList.clear();
    m_pickList.clear();
    m_keyIndex.clear();
    changed(false);
}

QString DataGridColumn::pickText(const QString &key) const
{
    if (m_keyList.isEmpty())
        return key;
    const auto it = m_keyIndex.constFind(key);
    // The key list may be longer than the pick list, for instance between setKeyList() and
    // setPickList(); a key without a text then shows as itself.
    if (it == m_keyIndex.constEnd() || *it >= m_pickList.size())
        return key;
    return m_pickList.at(*it);
}

void DataGridColumn::setDropDownRows(int rows)
{
    m_dropDownRows = std::max(rows, 1);
}

void DataGridColumn::setCheckBoxes(bool on)
{
    if (m_checkBoxes == on)
        return;
    m_checkBoxes = on;
    changed(false);
}

void DataGridColumn::setWordWrap(bool on)
{
    if (m_wordWrap == on)
        return;
    m_wordWrap = on;
    changed(true);
}

void DataGridColumn::setFooterValueType(FooterValueType type)
{
    m_footerType = type;
    changed(false);
}

void DataGridColumn::setFooterText(const QString &text)
{
    m_footerText = text;
    changed(false);
}

Qt::Alignment DataGridColumn::footerAlignment() const
{
    if (m_footerAlignSet)
        return m_footerAlignment;
    // Only the horizontal part follows the column; vertically the footer cell is centred even
    // where the cells sit at the top.
    return (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
}

void DataGridColumn::setFooterAlignment(Qt::Alignment alignment)
{
    m_footerAlignment = alignment;
    if (!(alignment & Qt::AlignVertical_Mask))
        m_footerAlignment |= Qt::AlignVCenter;
    m_footerAlignSet = true;
    changed(false);
}

void DataGridColumn::setDisplayFormat(const QString &format)
{
    if (m_displayFormat == format)
        return;
    m_displayFormat = format;
    changed(false);
}

// Works on an integer with four implied decimals. With "#,##0.00", an amount of 1234.565 has raw
// 12345650; two digits are dropped, (12345650 + 50) / 100 gives 123457, and that splits into 1234
// and 57, shown as "1,234.57". Null values, text that is no number and an empty format give the
// value's own text.
QString DataGridColumn::formatValue(const QVariant &value) const
{
    if (value.isNull() || m_displayFormat.isEmpty())
        return value.toString();
    const int point = m_displayFormat.indexOf(QLatin1Char('.'));
    // Counts the characters after the point: "#0.00" has 5, the point is at 2, so 2 decimals. More
    // than four are cut to four below.
    const int decimals = point < 0 ? 0 : int(m_displayFormat.size()) - point - 1;
    const bool grouped = m_displayFormat.contains(QLatin1Char(','));
    // Amounts round in their own fixed point, so that no double changes the last digit.
    std::int64_t raw = 0;
    if (value.userType() == qMetaTypeId<Currency>()) {
        raw = value.value<Currency>().raw();
    } else {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        raw = std::llround(number * double(Currency::Scale));
    }
    const int dropped = 4 - qBound(0, decimals, 4);
    std::int64_t factor = 1;
    for (int i = 0; i < dropped; ++i)
        factor *= 10;
    const bool negative = raw < 0;
    // Negating in unsigned arithmetic also holds for the smallest 64-bit value, which has no
    // positive signed counterpart. Rounding the magnitude makes halves go away from zero for both
    // signs.
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(raw) : std::uint64_t(raw);
    magnitude = (magnitude + std::uint64_t(factor / 2)) / std::uint64_t(factor);
    const int shown = qBound(0, decimals, 4);
    std::uint64_t scale = 1;
    for (int i = 0; i < shown; ++i)
        scale *= 10;
    QString whole = QString::number(magnitude / scale);
    if (grouped)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    // The sign is decided after rounding, so -0.004 with two decimals shows "0.00", not "-0.00".
    QString text = (negative && magnitude != 0 ? QStringLiteral("-") : QString()) + whole;
    if (shown > 0)
        text += QLatin1Char('.') + QString::number(magnitude % scale).rightJustified(shown, QLatin1Char('0'));
    return text;
}
