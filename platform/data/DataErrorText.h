#pragma once

#include "DataError.h"
#include "tarnwick_data_export.h"

#include <QString>

/// The words of the program's windows (Chinese) for what refused work, one place for every
/// window and the host. \a fieldCaption names the column concerned as the window shows it
/// (a grid column's title); empty gives the database's column name.
TW_DATA_EXPORT QString refusalCause(const DataError &error, const QString &fieldCaption = QString());

/// What a message box shows: the cause in the windows' words, then the database's own text
/// on a detail line ("详细信息：..."), so that support can still read what the engine said.
TW_DATA_EXPORT QString refusalText(const DataError &error, const QString &fieldCaption = QString());

/// Whether \a error says that the database server is not running, not reachable or went
/// away (as opposed to a damaged or read-only database).
TW_DATA_EXPORT bool isServerNotResponding(const DataError &error);
/// The cause for such an error: "数据库服务器没有响应" with the server's \a address when known
/// (a connection string with its password replaced, a host and port, or a socket).
TW_DATA_EXPORT QString serverNotResponding(const QString &address);
