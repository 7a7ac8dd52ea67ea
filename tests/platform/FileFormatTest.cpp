/*
 * Holds payroll files to the SQLCipher 3 format. readWith opens a file read-only with the password
 * and either the SQLCipher 3 settings spelled out or the library defaults. A file in that format
 * reads with the first and gives SQLITE_NOTADB with the second. Files made directly with those
 * settings, and files made by the sample generator, must keep the format after an update run.
 * StderrCapture points standard error at a temporary file so the wrong-password test can show the
 * engine writes nothing there.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "tests/support/RunOnFolder.h"
#include "tools/PayrollDatabase.h"
#include "tools/SampleGenerator.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// The settings of SQLCipher 3, spelled out instead of the engine's compatibility shortcut, so
// that the test holds the files to the format itself.
const char* const sqlcipher3Settings =
    "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 64000;"
    "PRAGMA cipher_hmac_algorithm = HMAC_SHA1; PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;";

enum class Settings { SqlCipher3, SqlCipher4Defaults };

// Opens the file with only the key and the given settings; returns the engine's code of the
// first read and, when it succeeds, the number of change records.
int readWith(const std::string& path, Settings settings, std::string* gzbdCount = nullptr) {
    // Each step runs only while rc is still SQLITE_OK, so the code returned is that of the first
    // step that failed; wrong settings surface when the count reads the file.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(db, ModMainpub::databasePassword,
                         static_cast<int>(std::strlen(ModMainpub::databasePassword)));
    if (rc == SQLITE_OK && settings == Settings::SqlCipher3)
        rc = sqlite3_exec(db, sqlcipher3Settings, nullptr, nullptr, nullptr);
    auto count = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0];
        return 0;
    };
    std::string counted;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "select count(*) from gzbd", count, &counted, nullptr);
    // The handle is closed on every path, including after a failed key or settings step.
    sqlite3_close_v2(db);
    if (gzbdCount)
        *gzbdCount = counted;
    return rc;
}

// Captures what the process writes to its standard error while alive.
class StderrCapture {
  public:
    // stderr is flushed before descriptor 2 is redirected, so earlier buffered text still reaches
    // the real stream; saved_ keeps a duplicate of the original descriptor to put back.
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        // Closing a std::tmpfile stream also removes its file.
        std::fclose(file_);
    }
    // text() restores first, so only what was written while capturing is read back, and then reads
    // the temporary file from its start.
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }

  private:
    // Setting saved_ to -1 makes restoring happen once, whether text() or the destructor comes
    // first.
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

}  // namespace

TEST(PayrollFileFormat, AFileInSqlCipher3FormatStaysInItAfterARun) {
    PayrollFolder folder(false);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(folder.databasePath().c_str(), &db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_key(db, ModMainpub::databasePassword,
                              static_cast<int>(std::strlen(ModMainpub::databasePassword))),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sqlcipher3Settings, nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sample::payrollSchema(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(db);
    }
    // One person and one change record are inserted, so after the run the change table holds that
    // record plus the run's own.
    folder.exec("INSERT INTO dab (序号,姓名,津贴,合计) VALUES ('12','张三','0','0')");
    folder.exec(test::insertChangeRecordSql(
        {"12", "调资", "2009.10", "公务员", "科员", "3000.00", "800", "1000", "500"}));

    test::runUpdateOn(folder);

    std::string records;
    EXPECT_EQ(readWith(folder.databasePath(), Settings::SqlCipher3, &records), SQLITE_OK);
    EXPECT_EQ(records, "2");  // the run's 2010.07 record is in the file
    // The run must not have rewritten the file in the library defaults' format.
    EXPECT_EQ(readWith(folder.databasePath(), Settings::SqlCipher4Defaults), SQLITE_NOTADB);
}

TEST(PayrollFileFormat, TheSampleGeneratorWritesSqlCipher3Format) {
    PayrollFolder folder(false);
    sample::writeSample(folder.nativeFolder(), {5, 1});
    EXPECT_EQ(readWith(folder.databasePath(), Settings::SqlCipher3), SQLITE_OK);
    EXPECT_EQ(readWith(folder.databasePath(), Settings::SqlCipher4Defaults), SQLITE_NOTADB);
    test::runUpdateOn(folder);
    EXPECT_EQ(readWith(folder.databasePath(), Settings::SqlCipher3), SQLITE_OK);
    EXPECT_EQ(readWith(folder.databasePath(), Settings::SqlCipher4Defaults), SQLITE_NOTADB);
}

// A wrong pwd in the connection string must come back as WrongPassword with the program's own
// message, and the engine must write nothing to standard error meanwhile.
TEST(PayrollFileFormat, AWrongPasswordGivesTalvosMessageAndTheEngineLogsNothing) {
    PayrollFolder folder;
    Connection connection;
    connection.ConnectionString =
        "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=D:\\工资\\zod.mdb;pwd=wrong";
    StderrCapture stderrText;
    try {
        connection.Open();
        FAIL() << "opened with a wrong password";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), RuntimeError::WrongPassword);
        EXPECT_NE(error.text().find("数据库密码不正确"), std::string::npos) << error.text();
    }
    EXPECT_EQ(stderrText.text(), "");
}
