#pragma once

#include "tarnwick_widgets_export.h"

#include <QIcon>
#include <QList>

/// A list of small images addressed by index, as tree and list views use them.
class TW_WIDGETS_EXPORT ImageList
{
public:
    int add(const QIcon &icon) { m_icons.append(icon); return int(m_icons.size()) - 1; }
    int count() const { return int(m_icons.size()); }
    /// The image at \a index; a null icon for an index out of range (-1 means none).
    QIcon icon(int index) const { return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon(); }

private:
    QList<QIcon> m_icons;
};
