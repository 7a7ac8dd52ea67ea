// talvo-test-writer FILE: another program saving into a payroll file while talvo works on it.
// It adds a row to jtwj and commits, waiting up to 200 ms for a busy file, in a process of its
// own: locks on a file are held per process, so only another process can show that talvo's
// locks hold. Exit status: 0 saved, 5 the file was busy, 1 any other failure.
#include <sqlite3.h>

#include "db/ModMainpub.h"
#include "db/PayrollProfile.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    int status = 1;
    try {
        talvo::keyPayrollFile(db, talvo::ModMainpub::databasePassword);
        sqlite3_busy_timeout(db, 200);
        int rc =
            sqlite3_exec(db,
                         "BEGIN IMMEDIATE;"
                         "INSERT INTO jtwj(执行年月,执行文号) VALUES('writer','another program');"
                         "COMMIT;",
                         nullptr, nullptr, nullptr);
        status = rc == SQLITE_OK ? 0 : (rc & 0xff) == SQLITE_BUSY ? 5 : 1;
        if (rc != SQLITE_OK) {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } catch (...) {
        status = 1;
    }
    sqlite3_close_v2(db);
    return status;
}
