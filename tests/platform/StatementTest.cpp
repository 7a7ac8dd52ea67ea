/*
 * Tests Statement, a wrapper over one prepared statement on a raw handle. Its constructor throws a
 * RuntimeError for text that is not exactly one statement or that the engine cannot prepare. run()
 * raises the engine's errors and leaves the statement bindable again. StatementReset gives up a
 * half-read statement's lock when its scope ends, even through a throw.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/RuntimeError.h"
#include "platform/Statement.h"
#include "tests/support/TempFolder.h"

using namespace talvo;

namespace {

DatabaseHandle openDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The pointer is wrapped before rc is checked, so on a failed open the wrapper holds it as the
    // throw unwinds.
    DatabaseHandle handle(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    return handle;
}

}  // namespace

TEST(Statement, RefusesWhatIsNotExactlyOneStatementAndRaisesTheEnginesErrors) {
    test::TempFolder temp;
    DatabaseHandle db = openDatabase(temp / "t.db");
    Statement(db.get(), "CREATE TABLE t (a TEXT UNIQUE)").run();

    struct Case {
        const char* sql;
        int number;
    } refused[] = {
        {"select 1; select 2", RuntimeError::EmptyStatement},
        {"   ;  ", RuntimeError::EmptyStatement},
        {"select * from missing", RuntimeError::DatabaseErrorBase + SQLITE_ERROR},
    };
    for (const auto& c : refused) {
        try {
            // Construction alone raises the error, before any step.
            Statement(db.get(), c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), c.number) << c.sql << ": " << error.text();
        }
    }

    Statement insert(db.get(), "INSERT INTO t VALUES (?)");
    insert.bindText(1, "x");
    insert.run();
    insert.bindText(1, "x");
    try {
        insert.run();
        ADD_FAILURE() << "a duplicate was inserted";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), RuntimeError::DatabaseErrorBase + SQLITE_CONSTRAINT)
            << error.text();
        // engineCode holds the extended code, whose low byte is the primary SQLITE_CONSTRAINT that
        // number() is built from.
        EXPECT_EQ(error.engineCode() & 0xff, SQLITE_CONSTRAINT);
    }
    // After the failed run the statement takes a new binding and runs, with no reset by the
    // caller.
    insert.bindText(1, "y");  // usable again after the failure
    insert.run();
    Statement count(db.get(), "select count(*) from t");
    ASSERT_TRUE(count.step());
    // Two rows, x and y, show the duplicate x was not added.
    EXPECT_EQ(sqlite3_column_int(count.get(), 0), 2);
}

// A statement left mid-step keeps the file's read lock, so no writer can commit; the scoped
// reset gives it up however the scope ends.
TEST(Statement, AScopedResetGivesUpTheReadLockEvenWhenTheScopeThrows) {
    test::TempFolder temp;
    DatabaseHandle reader = openDatabase(temp / "t.db");
    Statement(reader.get(), "CREATE TABLE t (a)").run();
    Statement(reader.get(), "INSERT INTO t VALUES (1), (2)").run();
    DatabaseHandle writer = openDatabase(temp / "t.db");

    Statement rows(reader.get(), "select a from t");
    try {
        StatementReset done(rows);
        ASSERT_TRUE(rows.step());
        // No busy timeout is set on the writer's handle, so the reader's lock makes BEGIN
        // EXCLUSIVE answer SQLITE_BUSY at once.
        EXPECT_EQ(sqlite3_exec(writer.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                  SQLITE_BUSY);
        throw RuntimeError(RuntimeError::Overflow, "溢出");
    } catch (const RuntimeError&) {
    }
    // The destructor of done reset rows during the throw, so the writer can now take the exclusive
    // lock and commit.
    EXPECT_EQ(sqlite3_exec(writer.get(), "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr),
              SQLITE_OK);
}
