/*
 * Exercises Connection and Recordset against a payroll database set up by PayrollFolder. The areas
 * covered are opening by an Access-style connection string whose DBQ is a drive-form path, the
 * error numbers of failed opens, record counts and cursor moves, field lookup and field kinds,
 * nested AtomicUnit transactions, the statement log, and giving up locks after errors. Tests built
 * on the OpenConnection fixture start with a connection already opened with a client-side cursor.
 * folder.exec, rows and value reach the same file by their own route. That lets a test see what
 * was really committed and whether the connection still holds a lock.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "tests/support/PayrollFolder.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// The driver prefix Open accepts; cases that drop it or name another driver expect
// BadConnectionString.
const std::string accessDriver = "DRIVER={Microsoft Access Driver (*.mdb)};";

// The password defaults to the program's own, so a case can change only the DBQ or only the
// password.
std::string connectionString(const std::string& dbq,
                             const std::string& pwd = ModMainpub::databasePassword) {
    return accessDriver + "DBQ=" + dbq + ";pwd=" + pwd;
}

// Returns the RuntimeError number that Open threw, or 0 if Open succeeded. Every error must also
// carry a non-empty text.
int openError(const std::string& text) {
    Connection connection;
    connection.ConnectionString = text;
    try {
        connection.Open();
    } catch (const RuntimeError& e) {
        EXPECT_FALSE(e.text().empty());
        return e.number();
    }
    return 0;
}

class OpenConnection : public ::testing::Test {
  protected:
    // The cursor location is set before Open because Open refuses a server-side one. If Open
    // throws here, the test fails before its body runs.
    void SetUp() override {
        connection.CursorLocation = Connection::adUseClient;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
    }
    // Declared before connection, so the folder and its database are built first and destroyed
    // last.
    PayrollFolder folder;
    Connection connection;
};

}  // namespace

TEST(ConnectionOpen, TheProgramsConnectionStringOpensTheFileAtItsDbq) {
    // Both on-disk spellings must be found from the same DBQ, which always ends in "zod.MDB". The
    // file-name part of the lookup therefore ignores case.
    for (const char* fileName : {"zod.mdb", "ZOD.mdb"}) {
        PayrollFolder folder(false);
        {
            // Ends before the connection opens; only the renamed file is left in folder.
            PayrollFolder maker;  // makes a database to move into place
            std::filesystem::rename(maker.databasePath(), folder.nativeFolder() + "/" + fileName);
        }
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        EXPECT_EQ(
            connection.ConnectionString,
            "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=D:\\工资\\zod.MDB;pwd=（)#&~+$?5127");
        connection.Open();
        EXPECT_TRUE(connection.isOpen()) << fileName;
        // filePath reports the native path actually opened, with the case the file has on disk.
        EXPECT_EQ(connection.filePath(), folder.nativeFolder() + "/" + fileName);
    }
}

TEST(ConnectionOpen, BadOpensSayWhichAndTouchNoFile) {
    PayrollFolder folder;
    test::writeFileBytes(folder.nativeFolder() + "/notes.mdb", "payroll notes, not a database\n");
    // The bytes and the folder listing are taken first. The failing opens, including the wrong
    // password and the text file, must then be shown to change nothing and create no file.
    std::string before = test::readFileBytes(folder.databasePath());
    std::string listingBefore = test::listing(folder.nativeFolder());

    // A missing file gives FileNotFound, a wrong pwd WrongPassword, and a plain text file
    // NotADatabase. Another driver, no driver or unparsable text give BadConnectionString. An
    // unmapped letter or a UNC path gives PathNotFound.
    struct Case {
        std::string connectionString;
        int number;
    } cases[] = {
        {connectionString("D:\\工资\\missing.mdb"), RuntimeError::FileNotFound},
        {connectionString("D:\\工资\\zod.mdb", "wrong"), RuntimeError::WrongPassword},
        {connectionString("D:\\工资\\notes.mdb"), RuntimeError::NotADatabase},
        {"DRIVER={SQL Server};DBQ=D:\\工资\\zod.mdb;pwd=x", RuntimeError::BadConnectionString},
        {"DBQ=D:\\工资\\zod.mdb", RuntimeError::BadConnectionString},
        {"DRIVER={Microsoft Access Driver (*.mdb)};garbage", RuntimeError::BadConnectionString},
        {connectionString("Q:\\工资\\zod.mdb"), RuntimeError::PathNotFound},
        {connectionString("\\\\server\\share\\zod.mdb"), RuntimeError::PathNotFound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openError(c.connectionString), c.number) << c.connectionString;

    EXPECT_EQ(test::readFileBytes(folder.databasePath()), before);
    EXPECT_EQ(test::listing(folder.nativeFolder()), listingBefore);
}

TEST_F(OpenConnection, RecordCountIsExactBeforeTheWalkAndMoveLastTakesTheHighestTotal) {
    folder.exec(
        "INSERT INTO gzbd (序号,执行年月,合计) VALUES "
        "('1','2010.05','1,470'),('1','2010.05','980'),"
        "('1','2009.12','5000'),('1','2010.05','1200.50')");
    // Rows sort by 执行年月, then val(合计). val reads "1,470" as 1, so the 2010.05 rows come as 1,470,
    // 980, 1200.50. That puts 2009.12's 5000 first and 1200.50 last.
    Recordset rs =
        connection.Execute("select * from gzbd where 序号='1' order by 执行年月,val(合计)");
    // The count is asked before any move and must already be exact.
    EXPECT_EQ(rs.RecordCount(), 4);
    rs.MoveLast();
    EXPECT_EQ(rs.Fields("合计").toText(), "1200.50");
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields("合计").toText(), "5000");
    rs.MoveNext();
    EXPECT_EQ(rs.Fields("合计").toText(), "1,470");  // reads as 1
    // The count starts at 1 for the second row. Three MoveNext calls pass rows three and four and
    // then step past the end, giving 4. Eof is therefore set only after moving beyond the last
    // row, not on reaching it.
    int walked = 1;
    while (!rs.Eof()) {
        rs.MoveNext();
        ++walked;
    }
    EXPECT_EQ(walked, 4);
}

// The row gives 合计 no value, so it reads as Null just like the explicit NULL. The empty string
// does not.
TEST_F(OpenConnection, NullIsToldApartFromEmptyText) {
    folder.exec("INSERT INTO dab (序号,姓名,津贴) VALUES ('1',NULL,'')");
    Recordset rs = connection.Execute("select * from dab");
    EXPECT_TRUE(rs.Fields("姓名").isNull());
    EXPECT_FALSE(rs.Fields("津贴").isNull());
    EXPECT_EQ(rs.Fields("津贴").toText(), "");
    EXPECT_STREQ(rs.Fields("合计").typeName(), "Null");
}

// DOUBLE, REAL and the untyped column read as Double, while SINGLE reads as Single. DATETIME comes
// back as its stored String, and BIT 1 reads as "True". A TEXT column keeps the inserted 12 as the
// String "12".
TEST_F(OpenConnection, FieldKindsFollowTheDeclaredColumnTypes) {
    folder.exec(
        "CREATE TABLE kinds (t TEXT, l INTEGER, s SMALLINT, d DOUBLE, r REAL, g SINGLE, c "
        "CURRENCY, n NUMERIC(10,2), dt DATETIME, b BIT, y BYTE, v VARCHAR(20), u);"
        "INSERT INTO kinds VALUES (12, 7, 3, 1.5, 2.5, 2.5, 9.99, 4, '2010-07-01 08:30:00', 1, "
        "200, 'x', 2.5)");
    Recordset rs = connection.Execute("select * from kinds");
    struct Case {
        const char* column;
        const char* kind;
        const char* text;
    } cases[] = {
        {"t", "String", "12"},     {"l", "Long", "7"},     {"s", "Integer", "3"},
        {"d", "Double", "1.5"},    {"r", "Double", "2.5"}, {"g", "Single", "2.5"},
        {"c", "Currency", "9.99"}, {"n", "Decimal", "4"},  {"dt", "String", "2010-07-01 08:30:00"},
        {"b", "Boolean", "True"},  {"y", "Byte", "200"},   {"v", "String", "x"},
        {"u", "Double", "2.5"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(rs.Fields(c.column).typeName(), c.kind) << c.column;
        EXPECT_EQ(rs.Fields(c.column).toText(), c.text) << c.column;
    }
}

// An empty result has count 0 and Eof at once. An unknown name raises ItemNotFound. A real column
// also throws here because there is no current row, and so does a move past the end.
TEST_F(OpenConnection, UnknownFieldsAndMovesPastTheEndRaise) {
    Recordset rs = connection.Execute("select * from dab");
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_TRUE(rs.Eof());
    try {
        rs.Fields("不存在");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::ItemNotFound);
    }
    EXPECT_THROW(rs.Fields("姓名"), RuntimeError);
    EXPECT_THROW(rs.MoveNext(), RuntimeError);
}

// Access's "delete * from" and "Insert … Values" are accepted, but the same words inside a quoted
// literal must survive unchanged in the stored values. Only the 2010.07 row is deleted.
TEST_F(OpenConnection, AccessFormsAreAdaptedOutsideLiteralsOnly) {
    folder.exec("INSERT INTO jtwj VALUES ('2010.07','delete * from jtwj'),('2009.01','x')");
    connection.Execute("delete * from jtwj where 执行年月='2010.07'");
    EXPECT_EQ(folder.rows("select * from jtwj"), std::vector<std::string>{"2009.01|x"});
    connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2011.01','delete * from x')");
    EXPECT_EQ(folder.value("select 执行文号 from jtwj where 执行年月='2011.01'"),
              "delete * from x");
}

TEST_F(OpenConnection, RejectedStatementsCarryTheEngineMessageAndRollTheirUnitBack) {
    folder.exec("INSERT INTO jtwj VALUES ('2009.01','a')");
    try {
        // Unwinding destroys the uncommitted unit, which rolls back the first insert.
        // transactionLost stays false, the depth returns to 0 and only the earlier row is left.
        AtomicUnit unit(connection);
        connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2010.07','b')");
        connection.Execute("Insert into nosuchtable(a) Values (1)");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.text().find("no such table: nosuchtable"), std::string::npos) << e.text();
        EXPECT_FALSE(e.transactionLost());
    }
    EXPECT_EQ(connection.unitDepth(), 0);
    EXPECT_EQ(folder.rows("select * from jtwj"), std::vector<std::string>{"2009.01|a"});

    // Empty, blank and multi-statement texts are refused. The count check after shows the delete
    // in the third text never ran.
    for (const char* bad : {"", "   ", "select 1; delete from jtwj"}) {
        EXPECT_THROW(connection.Execute(bad), RuntimeError) << bad;
    }
    EXPECT_EQ(folder.rows("select count(*) from jtwj"), std::vector<std::string>{"1"});
}

// An inner unit left without commit() undoes only its own '2' insert, and the outer unit stays
// open at depth 1. A committed inner unit keeps '3' once the outer one commits. The last block
// shows an outer unit dropped without commit undoing '4'.
TEST_F(OpenConnection, InnerUnitsRollBackAloneAndTheOuterCommits) {
    {
        AtomicUnit run(connection);
        connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('1','kept')");
        {
            AtomicUnit person(connection);
            connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2','undone')");
        }
        {
            AtomicUnit person(connection);
            connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('3','kept')");
            person.commit();
        }
        EXPECT_EQ(connection.unitDepth(), 1);
        run.commit();
    }
    EXPECT_EQ(folder.rows("select 执行年月 from jtwj order by 1"),
              (std::vector<std::string>{"1", "3"}));
    {
        AtomicUnit run(connection);
        connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('4','never')");
    }
    EXPECT_EQ(folder.rows("select count(*) from jtwj"), std::vector<std::string>{"2"});
}

TEST_F(OpenConnection, TheStatementLogGetsEveryTextAsPassed) {
    std::vector<std::string> log;
    // Each text is logged as passed: the Access-form "delete *" appears unadapted, and the failing
    // "bogus" appears too. Beginning or committing a unit adds no entry.
    connection.setStatementLog([&](std::string_view text) { log.emplace_back(text); });
    connection.Execute("select * from dab order by 序号");
    {
        AtomicUnit unit(connection);
        connection.Execute("delete * from jtwj where 执行年月='2010.07'");
        unit.commit();
    }
    EXPECT_THROW(connection.Execute("bogus"), RuntimeError);
    EXPECT_EQ(log,
              (std::vector<std::string>{"select * from dab order by 序号",
                                        "delete * from jtwj where 执行年月='2010.07'", "bogus"}));
}

TEST_F(OpenConnection, StatementsThatDifferInValuesOnlyAnswerEachForItsOwnValues) {
    folder.exec("CREATE UNIQUE INDEX one_document ON jtwj(执行年月)");
    for (const char* month : {"2010.07", "2010.08", "2010.09"})
        connection.Execute(std::string("Insert into jtwj(执行年月,执行文号) Values ('") + month +
                           "','n" + month + "')");
    EXPECT_THROW(
        connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2010.08','again')"),
        RuntimeError);
    connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2010.10','it''s')");
    for (const char* month : {"2010.07", "2010.10", "2009.01"}) {
        Recordset rs =
            connection.Execute(std::string("select * from jtwj where 执行年月='") + month + "'");
        EXPECT_EQ(rs.RecordCount(), std::string(month) == "2009.01" ? 0 : 1) << month;
    }
    Recordset rs = connection.Execute("select * from jtwj where 执行年月='2010.10'");
    EXPECT_EQ(rs.Fields("执行文号").toText(), "it's");
    EXPECT_EQ(folder.value("select count(*) from jtwj"), "4");
}

TEST_F(OpenConnection, AFileAnotherProgramIsWritingIsReportedAfterTheBusyWait) {
    // folder.exec holds a write lock from a second connection until the ROLLBACK below.
    folder.exec("BEGIN IMMEDIATE");  // the payroll application in the middle of a save
    try {
        // Beginning the unit fails after the busy wait with DatabaseErrorBase + 5 and a message
        // for the busy file. The depth stays 0, so the failed unit was never counted.
        AtomicUnit unit(connection);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::DatabaseErrorBase + 5);  // SQLITE_BUSY
        EXPECT_NE(e.text().find("正被其他程序使用"), std::string::npos) << e.text();
    }
    EXPECT_EQ(connection.unitDepth(), 0);
    folder.exec("ROLLBACK");
    AtomicUnit unit(connection);  // free again
    unit.commit();
}

// Running the same text again must see columns added since its last run. This holds whether the
// ALTER went through this connection or through folder.exec's own. The old column 执行文号 still reads
// its value after the change.
TEST_F(OpenConnection, AKeptStatementsColumnsFollowASchemaChange) {
    folder.exec("INSERT INTO jtwj VALUES ('2010.07','n')");
    auto query = [&] { return connection.Execute("select * from jtwj where 执行年月='2010.07'"); };
    EXPECT_THROW(query().Fields("备注"), RuntimeError);
    connection.Execute(
        "ALTER TABLE jtwj ADD COLUMN 备注 TEXT DEFAULT 'a'");  // through this connection
    EXPECT_EQ(query().Fields("备注").toText(), "a");
    folder.exec("ALTER TABLE jtwj ADD COLUMN 经办人 TEXT DEFAULT 'b'");  // through another one
    Recordset rs = query();
    EXPECT_EQ(rs.Fields("经办人").toText(), "b");
    EXPECT_EQ(rs.Fields("执行文号").toText(), "n");
}

TEST(ConnectionOpen, OnlyClientSideCursorsAreServed) {
    PayrollFolder folder;
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    // A refused Open leaves the connection closed, and the same object opens once the location is
    // changed to adUseClient.
    connection.CursorLocation = Connection::adUseServer;
    try {
        connection.Open();
        FAIL() << "a server-side cursor location was accepted";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::BadConnectionString);
        EXPECT_NE(e.text().find("客户端游标"), std::string::npos) << e.text();
    }
    EXPECT_FALSE(connection.isOpen());
    connection.CursorLocation = Connection::adUseClient;
    connection.Open();
    EXPECT_TRUE(connection.isOpen());
}

// Lookup folds only ASCII letters, and among equal names the first column wins: Total and TOTAL
// both give 1. "STRAßE" matches Straße because only its ASCII letters differ, but ß never equals
// ss. A prefix, an empty name or a trailing blank finds nothing.
TEST_F(OpenConnection, FieldNamesMatchInAnyAsciiCaseTheFirstOfEqualNamesWinning) {
    Recordset rs = connection.Execute(
        "select 1 as Total, 2 as TOTAL, 3 as \"Straße\", 4 as \"STRASSE\", 5 as 合计, 6 as 合计x");
    struct Case {
        const char* name;
        const char* text;  // nullptr: no such item
    } cases[] = {
        {"total", "1"},  {"TOTAL", "1"},   {"tOtAl", "1"},   {"straße", "3"},
        {"STRAßE", "3"}, {"strasse", "4"}, {"STRASSE", "4"}, {"合计", "5"},
        {"合计X", "6"},  {"合", nullptr},  {"", nullptr},    {"total ", nullptr},
    };
    for (const auto& c : cases) {
        if (c.text) {
            EXPECT_EQ(rs.Fields(c.name).toText(), c.text) << c.name;
            continue;
        }
        try {
            rs.Fields(c.name);
            ADD_FAILURE() << c.name;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::ItemNotFound) << c.name;
        }
    }
    // Non-ASCII letters must match exactly, so "ÄB" finds "Äb" and "äb" does not.
    Recordset other = connection.Execute("select 7 as \"Äb\"");
    EXPECT_EQ(other.Fields("ÄB").toText(), "7");
    EXPECT_THROW(other.Fields("äb"), RuntimeError);  // only ASCII letters fold
}

// An error raised halfway through the rows (here by val() on the second row, a C++ exception
// handed to the engine as the call's error) must leave no statement mid-step: its read lock
// would keep the payroll application from saving.
TEST_F(OpenConnection, AQueryThatFailsHalfwayGivesUpTheFileAndSaysWhy) {
    // The first row steps normally, and the second row's 1e999 is past double range, so val()
    // raises Overflow while the rows are being stepped.
    folder.exec(
        "INSERT INTO gzbd (序号,执行年月,合计) VALUES "
        "('1','2010.05','12'),('2','2010.06','1e999')");
    // The second round proves the statement kept from the failed round was reset and can run
    // again. The exclusive BEGIN/COMMIT afterwards proves no read lock was left behind.
    for (int round = 0; round < 2; ++round) {  // the second round reuses the kept statement
        try {
            connection.Execute(SqlText("select val(合计) as v from gzbd where 序号>=")
                                   .appendQuoted("1")
                                   .append(" order by 序号"));
            FAIL() << "the overflow was not reported";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::Overflow) << e.text();
            EXPECT_NE(e.text().find("val() 读不出“1e999”"), std::string::npos) << e.text();
        }
        folder.exec("BEGIN EXCLUSIVE; COMMIT");  // would be SQLITE_BUSY under a read lock
    }
}
