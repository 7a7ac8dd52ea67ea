/*
 * Tests that engine failures reach the clerk as a Chinese sentence first, with the engine's own
 * code and text on a detail line after it. The failures covered are a full or failing medium
 * injected through FaultyVfs, a read-only file opened by a child process under another user, a
 * statement naming a missing table, over-long statement texts, and a plain unencrypted SQLite
 * file. The EngineFailure fixture opens a connection on a PayrollFolder, and insertError runs one
 * insert in an AtomicUnit of its own, returning the error it raised.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/EngineMessage.h"
#include "platform/RuntimeError.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PayrollFolder.h"

using namespace talvo;
using talvo::test::FaultyVfs;
using talvo::test::PayrollFolder;

namespace {

// Checks that text splits into complete UTF-8 sequences. The lead byte fixes the length (0xE5 >> 4
// is 0xE, so three bytes), and each following byte must have the form 10xxxxxx. A lead byte of no
// known form, or a sequence running past the end, fails.
bool wholeUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

class EngineFailure : public ::testing::Test {
  protected:
    void open() {
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
    }
    // The error of one insert in a unit of its own.
    RuntimeError insertError() {
        try {
            AtomicUnit unit(connection);
            connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2010.07','n')");
            unit.commit();
        } catch (const RuntimeError& e) {
            return e;
        }
        // Number 0 stands for success, and the closing check of the full-medium test relies on it.
        return RuntimeError(0, "no error");
    }
    PayrollFolder folder;
    Connection connection;
};

}  // namespace

TEST_F(EngineFailure, AFullOrFailingMediumIsToldInTheClerksWordsThenTheEnginesOnADetailLine) {
    FaultyVfs vfs;  // below the connection: registered before it opens the file
    open();
    // For the I/O case the detail shows the engine's extended code, whose low byte is the primary
    // code (778 & 0xff is 10, SQLITE_IOERR), while number() carries the base plus the primary
    // code.
    struct Case {
        FaultyVfs::Fault fault;
        int number;
        std::string sentence, detail;
    } cases[] = {
        {FaultyVfs::Fault::DiskFull, RuntimeError::DatabaseErrorBase + SQLITE_FULL,
         "U盘（或磁盘）已满，数据库无法写入。请删除U盘上不需要的文件",
         "\n数据库引擎代码 13（SQLITE_FULL）：database or disk is full\n"},
        {FaultyVfs::Fault::IoError, RuntimeError::DatabaseErrorBase + SQLITE_IOERR,
         "读写U盘时出错，U盘可能已被拔出或已损坏。请插好U盘后再运行本程序",
         "\n数据库引擎代码 778（SQLITE_IOERR）：disk I/O error\n"},
    };
    for (const auto& c : cases) {
        // The fault is armed just before the insert and cleared right after, so the next case and
        // the closing check run on a working medium.
        vfs.failAt(1, c.fault, true);
        RuntimeError e = insertError();
        vfs.clear();
        EXPECT_EQ(e.number(), c.number) << e.text();
        EXPECT_NE(e.number(), RuntimeError::TypeMismatch);
        EXPECT_TRUE(e.isDatabaseError());
        // rfind with position 0 can only match at the start, so this asserts that the clerk's
        // sentence opens the message.
        EXPECT_EQ(e.text().rfind(c.sentence, 0), 0u) << e.text();
        EXPECT_NE(e.text().find(c.detail), std::string::npos) << e.text();
    }
    EXPECT_EQ(insertError().number(), 0);  // the medium works again
}

TEST_F(EngineFailure, AReadOnlyFileIsToldAsSuch) {
    // A user the file does not let write (root writes anywhere): in a process of its own.
    for (auto p = std::filesystem::path(folder.nativeFolder()); p != "/tmp"; p = p.parent_path())
        chmod(p.c_str(), 0755);
    // The loop above opened each folder from the test folder up to, but not including, /tmp to
    // 0755 so the child can reach the file; the file itself is then made read-only.
    chmod(folder.databasePath().c_str(), 0444);
    // The uid and gid are dropped in a forked child so the test process keeps its own. The exit
    // status carries the outcome back, with 0 meaning the read-only sentence together with
    // SQLITE_READONLY's number.
    pid_t child = fork();
    if (child == 0) {
        int status = 3;
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            try {
                open();
                RuntimeError e = insertError();
                status = e.number() == RuntimeError::DatabaseErrorBase + SQLITE_READONLY &&
                                 e.text().rfind("数据库文件 zod.mdb 或它所在的U盘是只读的", 0) == 0
                             ? 0
                             : 2;
            } catch (...) {
                status = 4;
            }
        }
        // _exit ends the child without running the exit handlers and static destructors it shares
        // with the parent's test runner.
        _exit(status);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another error, 3: could not drop root, 4: no open";
}

// A table the file lacks is read as a sign that the file is not the payroll database, and the
// engine's own text follows the clerk's sentence.
TEST_F(EngineFailure, AStatementNamingWhatTheFileLacksSaysItIsNotThePayrollDatabase) {
    open();
    try {
        connection.Execute("select * from 工资表");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.text().rfind("zod.mdb 不是本程序能更新的工资数据库", 0), 0u) << e.text();
        EXPECT_NE(e.text().find("no such table: 工资表"), std::string::npos) << e.text();
    }
}

TEST_F(EngineFailure, StatementTextsAreCutBetweenCharacters) {
    open();
    // The 200 characters take 600 bytes at three bytes each. Zero to two leading spaces shift
    // them, so a cut at any fixed byte count lands once on each byte position within a character.
    // The message must still be whole UTF-8 and end on a complete 工 before the ellipsis.
    for (int pad = 0; pad < 3; ++pad) {
        std::string statement = "select " + std::string(pad, ' ') + "'";
        for (int i = 0; i < 200; ++i)
            statement += "工";
        statement += "' from 没有的表";
        try {
            connection.Execute(statement);
            FAIL();
        } catch (const RuntimeError& e) {
            EXPECT_TRUE(wholeUtf8(e.text())) << pad;
            EXPECT_NE(e.text().find("工…"), std::string::npos) << e.text();
        }
    }
}

// A file the engine opens without a key is refused as NotADatabase rather than reported as a wrong
// password. Open must leave its bytes untouched, which is checked by comparing the whole file
// before and after.
TEST(PlainSqliteFile, IsNotTakenForAWrongPassword) {
    PayrollFolder folder(false);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.databasePath().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE dab(序号 TEXT); INSERT INTO dab VALUES('1')", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    std::string before = test::readFileBytes(folder.databasePath());
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    try {
        connection.Open();
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::NotADatabase);
        EXPECT_EQ(e.text().rfind("zod.mdb 是没有加密的 SQLite 数据库，不是工资软件保存的", 0), 0u)
            << e.text();
    }
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), before);
}
