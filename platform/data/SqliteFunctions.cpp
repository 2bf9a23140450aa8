#include "SqliteFunctions.h"

#include "SqliteDigest_p.h"
#include "SqliteSum_p.h"

#include <sqlite3.h>

int registerSqliteFunctions(sqlite3 *db)
{
    if (const int sum = tw::sqlite::registerExactSum(db); sum != SQLITE_OK)
        return sum;
    if (const int trunc = tw::sqlite::registerExactTrunc(db); trunc != SQLITE_OK)
        return trunc;
    return tw::sqlite::registerRowsDigest(db);
}
