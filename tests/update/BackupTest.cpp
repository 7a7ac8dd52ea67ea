/*
 * Tests the backup a run takes of the payroll file. BackupInProgress is built on an open
 * connection inside an AtomicUnit, copies the database to a .bak- file named by fileTimestamp, and
 * accepted() returns that path. SetUp regenerates the sample and keeps its bytes, so a refused
 * copy can be checked against the untouched original. BackupMedium lets a test replace the fsync
 * call or damage the copy after it is written. A failed sync or a copy that differs from the file
 * must make the backup throw SafeguardError and remove the copy.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/PayrollFolder.h"
#include "tools/SampleGenerator.h"
#include "update/Backup.h"

using namespace talvo;
using namespace talvo::update;
using talvo::test::PayrollFolder;

namespace {

// A fixed clock, so backupPath can predict the name the backup file gets.
constexpr std::time_t now = 1781000000;

class BackupOfTheFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // writeSample refuses to overwrite a file, so the previous test's database is removed
        // first.
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {30, 9});
        original = test::readFileBytes(folder.databasePath());
    }

    // A backup taken as the run takes it: inside the transaction, before the first write.
    std::string backUp(const BackupMedium& medium = {}) {
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        AtomicUnit run(connection);
        return BackupInProgress(connection, now, medium).accepted();
    }
    std::string backupPath() const { return folder.databasePath() + ".bak-" + fileTimestamp(now); }
    // The copy was refused and removed, and the database file kept every byte.
    void expectRefused(const BackupMedium& medium, const std::string& context) {
        try {
            backUp(medium);
            ADD_FAILURE() << context << ": the copy was accepted";
        } catch (const SafeguardError& e) {
            // Any SafeguardError is not enough: the message must contain the fixed phrase
            // 数据库未作任何改动.
            EXPECT_NE(e.text().find("数据库未作任何改动"), std::string::npos) << e.text();
        }
        EXPECT_FALSE(std::filesystem::exists(backupPath())) << context;
        EXPECT_EQ(test::readFileBytes(folder.databasePath()), original) << context;
    }

    PayrollFolder folder{false};
    std::string original;
};

struct SyncedThing {
    bool folder = false;
    ino_t inode = 0;
};

}  // namespace

TEST_F(BackupOfTheFile, TheCopyThenItsFolderAreSyncedBeforeItIsReadBack) {
    std::vector<SyncedThing> synced;
    BackupMedium medium;
    // Records for each sync whether the descriptor is a folder and its inode, then runs the real
    // fsync.
    medium.sync = [&](int fd) {
        struct stat st {};
        fstat(fd, &st);
        synced.push_back({S_ISDIR(st.st_mode), st.st_ino});
        return ::fsync(fd);
    };
    std::string path = backUp(medium);
    EXPECT_EQ(test::readFileBytes(path), original);
    // Exactly two syncs happen. The first is the copy itself, whose inode matches the file at
    // path, and the second is the folder holding it.
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_FALSE(synced[0].folder);
    struct stat copy {};
    stat(path.c_str(), &copy);
    EXPECT_EQ(synced[0].inode, copy.st_ino);
    EXPECT_TRUE(synced[1].folder);
}

TEST_F(BackupOfTheFile, ACopyThatCannotBeSyncedIsRefused) {
    for (bool folderFails : {false, true}) {
        BackupMedium medium;
        medium.sync = [&](int fd) {
            struct stat st {};
            fstat(fd, &st);
            // Fails only the sync of the kind picked by folderFails: the copy's in the first pass,
            // the folder's in the second. The other sync runs for real.
            if (S_ISDIR(st.st_mode) != folderFails)
                return ::fsync(fd);
            errno = EIO;
            return -1;
        };
        expectRefused(medium, folderFails ? "the folder's sync failed" : "the copy's sync failed");
    }
}

TEST_F(BackupOfTheFile, ACopyThatIsNotTheFileIsRefused) {
    struct Case {
        const char* what;
        std::function<void(const std::string& copy)> damage;
    } cases[] = {
        {"one byte more at the end",
         [](const std::string& copy) {
             test::writeFileBytes(copy, test::readFileBytes(copy) + "x");
         }},
        {"one byte changed in the last page",
         [](const std::string& copy) {
             std::string bytes = test::readFileBytes(copy);
             // Flips the lowest bit of the byte 700 from the end. The size stays the same, so only
             // comparing content can catch it.
             bytes[bytes.size() - 700] ^= 0x01;
             test::writeFileBytes(copy, bytes);
         }},
    };
    for (const auto& c : cases) {
        BackupMedium medium;
        medium.afterWritten = c.damage;
        expectRefused(medium, c.what);
    }
}

TEST_F(BackupOfTheFile, NoCopyIsTakenOnceTheTransactionHasWritten) {
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    // Without an open AtomicUnit, the backup is refused outright.
    EXPECT_THROW(BackupInProgress(connection, now).accepted(), SafeguardError);  // no transaction
    AtomicUnit run(connection);
    connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2010.07','n')");
    // After a write inside the transaction the backup is refused as well, and no .bak- file
    // appears.
    EXPECT_THROW(BackupInProgress(connection, now).accepted(), SafeguardError);
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
}
