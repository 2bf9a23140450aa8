#pragma once

#include "tarnwick_data_export.h"

struct sqlite3;

/// Registers on an SQLite handle the functions every Connection gives its statements: the
/// exact decimal SUM and trunc, the rows' digest (tw_rows_digest) and exact scaling (tw_scale,
/// tw_share). A tool that opens the file
/// through the C API (a benchmark's floor) calls it to run the program's statements as they
/// are. Returns an SQLite result code.
TW_DATA_EXPORT int registerSqliteFunctions(sqlite3 *db);
