/*
 * Runs the registering functions in turn on one handle and stops at the first that fails,
 * returning its code; functions registered before it stay on the connection.
 */
#include "SqliteFunctions.h"

#include "SqliteDigest_p.h"
#include "SqliteScale_p.h"
#include "SqliteSum_p.h"

#include <sqlite3.h>

#include <initializer_list>

int registerSqliteFunctions(sqlite3 *db)
{
    for (int (*registerOne)(sqlite3 *) : {&tw::sqlite::registerExactSum, &tw::sqlite::registerExactTrunc, &tw::sqlite::registerBucketSums,
                                          &tw::sqlite::registerRowsDigest, &tw::sqlite::registerScale})
        if (const int rc = registerOne(db); rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}
