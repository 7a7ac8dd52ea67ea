#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/os/Medium.h"
#include "tests/support/FaultyMedium.h"
#include "tests/support/PayrollFolder.h"
#include "tools/SampleGenerator.h"
#include "update/safeguard/Backup.h"
#include "update/safeguard/Restore.h"

using namespace talvo;
using namespace talvo::update;
using talvo::test::PayrollFolder;

namespace {

constexpr std::time_t now = 1781000000;

class BackupOfTheFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {30, 9});
        original = test::readFileBytes(folder.databasePath());
    }

    // A backup taken as the run takes it: inside the transaction, before the first write.
    std::string backUp() {
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        AtomicUnit run(connection);
        return BackupInProgress(connection, now).accepted();
    }
    std::string backupPath() const { return folder.databasePath() + ".bak-" + fileTimestamp(now); }
    // The copy was refused and removed, and the database file kept every byte.
    void expectRefused(const std::string& context) {
        try {
            backUp();
            ADD_FAILURE() << context << ": the copy was accepted";
        } catch (const SafeguardError& e) {
            EXPECT_NE(e.text().find("数据库未作任何改动"), std::string::npos) << e.text();
        }
        EXPECT_FALSE(std::filesystem::exists(backupPath())) << context;
        EXPECT_FALSE(std::filesystem::exists(backupPath() + ".part")) << context;
        EXPECT_EQ(test::readFileBytes(folder.databasePath()), original) << context;
    }

    PayrollFolder folder{false};
    std::string original;
};

}  // namespace

// The copy is whole on the medium before it has its final name, and the name is on the medium
// before the copy is counted on.
TEST_F(BackupOfTheFile, TheCopyIsSyncedAsPartThenRenamedThenItsFolderSynced) {
    std::vector<std::string> steps;
    test::FaultyMedium medium;
    medium.sync = [&](int fd) {
        struct stat st {};
        fstat(fd, &st);
        steps.push_back(S_ISDIR(st.st_mode) ? "sync folder" : "sync file");
        return ::fsync(fd);
    };
    medium.renameNoReplace = [&](const std::string& from, const std::string& to) {
        steps.push_back("rename " + std::filesystem::path(from).filename().string() + " to " +
                        std::filesystem::path(to).filename().string());
        return os::Medium().renameNoReplace(from, to);
    };
    std::string path = backUp();
    EXPECT_EQ(path, backupPath());
    EXPECT_EQ(test::readFileBytes(path), original);
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(steps, (std::vector<std::string>{"sync file", "rename " + name + ".part to " + name,
                                               "sync folder"}));
}

TEST_F(BackupOfTheFile, ACopyThatCannotBeSyncedIsRefused) {
    for (bool folderFails : {false, true}) {
        test::FaultyMedium medium;
        medium.sync = [&](int fd) {
            struct stat st {};
            fstat(fd, &st);
            if (S_ISDIR(st.st_mode) != folderFails)
                return ::fsync(fd);
            errno = EIO;
            return -1;
        };
        expectRefused(folderFails ? "the folder's sync failed" : "the copy's sync failed");
    }
}

// The medium gives back other bytes than were written (a lost or torn write): seen by reading
// the copy back after its sync.
TEST_F(BackupOfTheFile, ACopyThatIsNotTheFileIsRefused) {
    struct Case {
        const char* what;
        std::function<void(int fd)> damage;
    } cases[] = {
        {"one byte more at the end",
         [](int fd) {
             struct stat st {};
             fstat(fd, &st);
             ASSERT_EQ(pwrite(fd, "x", 1, st.st_size), 1);
         }},
        {"one byte changed in the last page",
         [this](int fd) {
             const off_t at = static_cast<off_t>(original.size() - 700);
             const char byte = static_cast<char>(original[static_cast<size_t>(at)] ^ 0x01);
             ASSERT_EQ(pwrite(fd, &byte, 1, at), 1);
         }},
    };
    for (const auto& c : cases) {
        test::FaultyMedium medium;
        medium.sync = [&](int fd) {
            struct stat st {};
            fstat(fd, &st);
            if (!S_ISDIR(st.st_mode))
                c.damage(fd);
            return ::fsync(fd);
        };
        expectRefused(c.what);
    }
}

TEST_F(BackupOfTheFile, NoCopyIsTakenOnceTheTransactionHasWritten) {
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    EXPECT_THROW(BackupInProgress(connection, now).accepted(), SafeguardError);  // no transaction
    AtomicUnit run(connection);
    connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2010.07','n')");
    EXPECT_THROW(BackupInProgress(connection, now).accepted(), SafeguardError);
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
}

// A run killed while its backup is being written (here: at the copy's sync, all bytes written
// but nothing yet named) leaves the copy under ".part" only; no restore ever takes it.
TEST_F(BackupOfTheFile, ACopyCutOffByTheProcessEndingStaysPartAndIsNeverTaken) {
    const std::string older = folder.databasePath() + ".bak-20200101-000000";
    test::writeFileBytes(older, original);
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        test::FaultyMedium medium;
        medium.sync = [](int) -> int { ::_exit(0); };
        try {
            backUp();
        } catch (...) {
        }
        ::_exit(1);  // the sync was never reached
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(backupPath() + ".part"));
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
    EXPECT_EQ(update::backupsNewestFirst(folder.databasePath()), std::vector<std::string>{older});
    EXPECT_EQ(update::newestSoundBackup(folder.databasePath(), ModMainpub::databasePassword).path,
              older);
}
