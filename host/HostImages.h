#pragma once

#include "platform/widgets/ImageList.h"

#include <QHash>
#include <QString>

/// The host's small images for trees and lists, drawn at start. "Folder" is followed by the
/// open folder and "Selected" (a ticked box) by the empty box; the module relies on both.
class HostImages
{
public:
    HostImages();
    ImageList *list() { return &m_list; }
    /// The index of a named image; -1 for a name the host does not know.
    int index(const QString &name) const { return m_indexes.value(name, -1); }

private:
    ImageList m_list;
    QHash<QString, int> m_indexes;
};
