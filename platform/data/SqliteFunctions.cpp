#include "SqliteFunctions.h"

#include "SqliteDigest_p.h"
#include "SqliteSum_p.h"

#include <sqlite3.h>

int registerSqliteFunctions(sqlite3 *db)
{
    const int sum = tw::sqlite::registerExactSum(db);
    return sum != SQLITE_OK ? sum : tw::sqlite::registerRowsDigest(db);
}
