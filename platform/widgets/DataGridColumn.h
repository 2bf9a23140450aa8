#pragma once

#include "tarnwick_widgets_export.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class DataGrid;

/// One column of a DataGrid: which field it shows and how. Owned by its grid; a pointer
/// stays valid until the column is removed. Changing a property repaints the grid.
class TW_WIDGETS_EXPORT DataGridColumn
{
public:
    /// What the footer cell of the column shows.
    enum class FooterValueType { None, Sum, Count, StaticText };
    /// Runs when the user leaves an edited cell, before the field is set. The handler may
    /// replace \a text and \a value; \a useText says which of the two is stored; setting
    /// \a handled stores nothing (the handler did what it wanted).
    using UpdateDataHandler =
        std::function<void(DataGridColumn &, QString &text, QVariant &value, bool &useText, bool &handled)>;

    explicit DataGridColumn(DataGrid *grid);

    DataGrid *grid() const { return m_grid; }
    /// Position among the grid's columns (visible or not), 0-based.
    int index() const;
    /// Moves the column to \a index, shifting the others (an index past the end moves it last).
    void setIndex(int index);

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    /// The title; "|" separates its levels, from top to bottom.
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QStringList titleLevels() const;
    int width() const { return m_width; }
    void setWidth(int width);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    /// The column's own read-only flag (the grid's flag and state come on top, see DataGrid::canEdit).
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    /// Horizontal and vertical alignment. Unless set, amounts and numbers are right-aligned,
    /// check boxes centred, the rest left-aligned; vertically at the top.
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);
    /// Changes only the horizontal part of the alignment.
    void setHorizontalAlignment(Qt::Alignment horizontal);
    /// Changes only the vertical part of the alignment.
    void setVerticalAlignment(Qt::Alignment vertical);

    /// Background of the column's cells; invalid means the grid's background.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    /// The column's font; the grid's font until set.
    QFont font() const;
    void setFont(const QFont &font);
    bool hasOwnFont() const { return m_fontSet; }
    /// Text colour; invalid means the grid's text colour.
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color);

    /// How numbers and amounts are shown, as a picture: "#0.00" gives two decimals rounded
    /// half away from zero, "#,##0.00" with grouped thousands. Empty: the field's own text.
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    /// A number's text in this column's display format (the value's own text without one).
    QString formatValue(const QVariant &value) const;

    /// A free number for the form's own use.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    UpdateDataHandler onUpdateData;

    /// Stored keys and the texts shown for them, in parallel. With a pick list the cell is
    /// edited in a drop-down; with a key list too, picking entry i stores key i and the cell
    /// shows the pick-list text of the stored key.
    QStringList keyList() const { return m_keyList; }
    void setKeyList(const QStringList &keys);
    QStringList pickList() const { return m_pickList; }
    void setPickList(const QStringList &texts);
    /// Appends one entry to both lists.
    void addPick(const QString &key, const QString &text);
    /// Empties both lists.
    void clearPicks();
    bool hasPickList() const { return !m_pickList.isEmpty(); }
    /// The text shown for a stored key: the pick-list entry at the key's position, or the
    /// key itself when it is not in the key list.
    QString pickText(const QString &key) const;
    /// Number of rows the drop-down shows before it scrolls.
    int dropDownRows() const { return m_dropDownRows; }
    void setDropDownRows(int rows);

    /// A flag column drawn and toggled as a check box.
    bool checkBoxes() const { return m_checkBoxes; }
    void setCheckBoxes(bool on);

    /// A text column whose cells wrap at the column's width; a row grows to show its cells
    /// whole, on screen and on paper.
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);

    FooterValueType footerValueType() const { return m_footerType; }
    void setFooterValueType(FooterValueType type);
    /// The text of a StaticText footer.
    QString footerText() const { return m_footerText; }
    void setFooterText(const QString &text);
    /// Alignment of the footer cell; unless set, that of the column.
    Qt::Alignment footerAlignment() const;
    void setFooterAlignment(Qt::Alignment alignment);

private:
    friend class DataGrid;
    void changed(bool layout);

    DataGrid *m_grid;
    QString m_fieldName;
    QString m_title;
    int m_width = 64;
    bool m_visible = true;
    bool m_readOnly = false;
    Qt::Alignment m_alignment;
    bool m_hAlignSet = false;
    bool m_vAlignSet = false;
    QColor m_color;
    QFont m_font;
    bool m_fontSet = false;
    QColor m_fontColor;
    int m_tag = 0;
    QString m_displayFormat;
    QStringList m_keyList;
    QStringList m_pickList;
    QHash<QString, int> m_keyIndex; // key -> position, for painting without a linear search
    int m_dropDownRows = 7;
    bool m_checkBoxes = false;
    bool m_wordWrap = false;
    FooterValueType m_footerType = FooterValueType::None;
    QString m_footerText;
    Qt::Alignment m_footerAlignment;
    bool m_footerAlignSet = false;
    mutable int m_fieldIndex = -2; // cached position of the field in the dataset; -2 unknown
};
