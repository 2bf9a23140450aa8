#pragma once

#include <QString>
#include <QStringList>

/// One menu definition sent by the module: a command "A|B|Caption=Factory|Param" or a
/// separator "A|B|-". The first path element may be "%SystemSetup%", the host's own
/// system-setup menu.
struct MenuDefinition
{
    /// For a command: the menus from the top, then the entry's caption. For a separator:
    /// the menus from the top that hold it.
    QStringList path;
    bool separator = false;
    QString factory;   ///< exported factory of a command
    QString parameter; ///< the optional word after the factory ("Inc", "Query", ...)

    static MenuDefinition parse(const QString &text);
    /// The placeholder of the host's system-setup menu.
    static QString systemSetup() { return QStringLiteral("%SystemSetup%"); }
};
