#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/FaultyMedium.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tests/support/RecordingView.h"
#include "tests/support/RunOnFolder.h"
#include "tests/support/TempFolder.h"
#include "tools/PayrollDatabase.h"
#include "tools/SampleGenerator.h"
#include "update/safeguard/Backup.h"
#include "update/safeguard/Restore.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::PayrollFolder;
using talvo::test::readFileBytes;

namespace {

const std::string key = ModMainpub::databasePassword;

// A sample payroll folder with a backup taken before a run that changed it.
struct UpdatedFolder {
    UpdatedFolder() : folder(false) {
        sample::writeSample(folder.nativeFolder(), {.persons = 150, .seed = 5});
        backup = folder.databasePath() + ".bak-20231114-221320";
        test::writeFileBytes(backup, readFileBytes(folder.databasePath()));
        test::runUpdateOn(folder);
    }
    PayrollFolder folder;
    std::string backup;
};

}  // namespace

// Of one second, "-2" is newer than the plain name and "-10" newer than "-9"; a copy still
// being written, a link, a folder and other names are no backups. The names are made in every
// order of a few rotations, so that no order of the folder's listing can make it pass.
TEST(Restore, BackupsNewestFirstByTheTimeAndSequenceInTheirNames) {
    const std::vector<std::string> newestFirst = {
        "zod.mdb.bak-20240101-120000-10", "zod.mdb.bak-20240101-120000-9",
        "zod.mdb.bak-20240101-120000-2",  "zod.mdb.bak-20240101-120000",
        "zod.mdb.bak-20240101-115959-9",  "zod.mdb.bak-20231231-235959-10"};
    const std::vector<std::string> noBackups = {
        "zod.mdb.bak-20990101-000000.part", "zod.mdb.bak-20240101-120000-x", "zod.mdb.bak-2025",
        "other.mdb.bak-20990101-000000", "zod.mdb.bak-20990101-000000-"};
    for (size_t rotation = 0; rotation < newestFirst.size(); ++rotation) {
        test::TempFolder temp;
        std::string database = temp / "zod.mdb";
        EXPECT_EQ(update::newestBackup(database), "");
        for (size_t i = 0; i < newestFirst.size(); ++i)
            test::writeFileBytes(temp / newestFirst[(i + rotation) % newestFirst.size()], "x");
        for (const auto& name : noBackups)
            test::writeFileBytes(temp / name, "x");
        std::filesystem::create_directory(temp / "zod.mdb.bak-20990101-000001");
        std::filesystem::create_symlink(temp / newestFirst.back(),
                                        temp / "zod.mdb.bak-20990101-000002");
        std::vector<std::string> expected;
        for (const auto& name : newestFirst)
            expected.push_back(temp / name);
        EXPECT_EQ(update::backupsNewestFirst(database), expected) << rotation;
        EXPECT_EQ(update::newestBackup(database), expected.front());
    }
}

// Afterwards the tables equal the backup's, the replaced content is kept as a new backup, and
// a program that held the file open all along reads the restored content.
TEST(Restore, TheTablesEqualTheBackupsAndTheReplacedContentIsKept) {
    UpdatedFolder f;
    test::PayrollState backedUp = test::readPayrollState(f.backup);
    test::PayrollState updated = test::readPayrollState(f.folder.databasePath());
    ASSERT_NE(updated, backedUp);
    test::RawDatabase holder(f.folder.databasePath(), key);
    EXPECT_EQ(holder.rows("select count(*) from jtwj where 执行年月='2010.07'"),
              std::vector<std::string>{"1"});

    auto result = update::restoreFromBackup(f.folder.databasePath(), f.backup, key, 1800000000);

    EXPECT_EQ(test::readPayrollState(f.folder.databasePath()), backedUp);
    EXPECT_EQ(holder.rows("select count(*) from jtwj where 执行年月='2010.07'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(result.keptCurrentAs,
              f.folder.databasePath() + ".bak-" + update::fileTimestamp(1800000000));
    EXPECT_EQ(test::readPayrollState(result.keptCurrentAs), updated);
    EXPECT_EQ(update::newestBackup(f.folder.databasePath()), result.keptCurrentAs);
    EXPECT_FALSE(std::filesystem::exists(f.folder.databasePath() + "-journal"));

    // The restored file takes a run again as any payroll file does.
    test::runUpdateOn(f.folder);
    EXPECT_EQ(test::readPayrollState(f.folder.databasePath()), updated);
}

// A backup that is damaged, cut short, not a database, keyed otherwise or the file itself is
// refused before anything is written: the database keeps every byte and no backup is added.
TEST(Restore, ADamagedBackupIsRefused) {
    UpdatedFolder f;
    const std::string database = f.folder.databasePath();
    const std::string good = readFileBytes(f.backup);
    auto flipped = [&](size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a page in the middle", flipped(good.size() / 2)},
        {"the last page", flipped(good.size() - 100)},
        {"the first page", flipped(200)},
        {"cut short", good.substr(0, good.size() / 3)},
        {"not a database", std::string(4096, 'x')},
        {"empty", ""},
    };
    test::TempFolder elsewhere;
    const std::string before = readFileBytes(database);
    const std::string folderBefore = test::listing(f.folder.nativeFolder());
    for (const auto& c : cases) {
        std::string path = elsewhere / "backup";
        test::writeFileBytes(path, c.bytes);
        EXPECT_THROW(update::checkBackup(path, key), update::RestoreError) << c.what;
        EXPECT_THROW(update::restoreFromBackup(database, path, key, 1800000000),
                     update::RestoreError)
            << c.what;
    }
    { sample::NewPayrollDatabase other(elsewhere / "other-key", "another password"); }
    EXPECT_THROW(update::restoreFromBackup(database, elsewhere / "other-key", key, 1800000000),
                 update::RestoreError);
    EXPECT_THROW(update::restoreFromBackup(database, database, key, 1800000000),
                 update::RestoreError);
    EXPECT_THROW(update::restoreFromBackup(database, elsewhere / "missing", key, 1800000000),
                 update::RestoreError);
    EXPECT_EQ(readFileBytes(database), before);
    EXPECT_EQ(test::listing(f.folder.nativeFolder()), folderBefore);
    EXPECT_EQ(update::checkBackup(f.backup, key).persons, 150);
}

// Another program in the middle of a write keeps the file: the restore waits, then gives up
// with the database as it was.
TEST(Restore, AFileBeingWrittenIsLeftAlone) {
    UpdatedFolder f;
    const std::string before = readFileBytes(f.folder.databasePath());
    test::RawDatabase writer(f.folder.databasePath(), key);
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("UPDATE dab SET 津贴='1' WHERE rowid=1");
    try {
        update::restoreFromBackup(f.folder.databasePath(), f.backup, key, 1800000000);
        ADD_FAILURE() << "restored into a file being written";
    } catch (const update::RestoreError& error) {
        EXPECT_NE(error.text().find("正被其他程序使用"), std::string::npos) << error.text();
    }
    writer.exec("ROLLBACK");
    EXPECT_EQ(readFileBytes(f.folder.databasePath()), before);
}

// The very case whose message sends the clerk to a backup: the current file does not open or
// fails the check. Its bytes are kept as they are, and the backup's tables come in.
TEST(Restore, ADamagedEmptyOrCutShortFileIsKeptAsItIsAndReplaced) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& bytes)> damage;
    } cases[] = {
        {"a page in the middle damaged",
         [](std::string bytes) {
             bytes[bytes.size() / 2] ^= 0x5A;
             return bytes;
         }},
        {"the first page damaged",
         [](std::string bytes) {
             bytes[200] ^= 0x5A;
             return bytes;
         }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"cut short", [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 3); }},
    };
    for (const auto& c : cases) {
        UpdatedFolder f;
        const std::string database = f.folder.databasePath();
        const std::string damaged = c.damage(readFileBytes(database));
        test::writeFileBytes(database, damaged);

        auto result = update::restoreFromBackup(database, f.backup, key, 1800000000);

        EXPECT_EQ(test::readPayrollState(database), test::readPayrollState(f.backup)) << c.what;
        EXPECT_TRUE(result.keptWasDamaged) << c.what;
        EXPECT_EQ(result.keptCurrentAs, database + ".damaged-" + update::fileTimestamp(1800000000))
            << c.what;
        EXPECT_TRUE(readFileBytes(result.keptCurrentAs) == damaged) << c.what;
        ASSERT_FALSE(result.notices.empty()) << c.what;
        EXPECT_NE(result.notices.back().find("已按原样（逐字节）另存为 zod.mdb.damaged-"),
                  std::string::npos)
            << result.notices.back();
        // A damaged copy is no backup: the next restore does not pick it.
        EXPECT_EQ(update::newestBackup(database), f.backup) << c.what;
        test::runUpdateOn(f.folder);  // the restored file takes a run as any payroll file does
    }
}

// A copy cut short while it was written stays under its ".part" name and is never taken; a
// backup that fails its check is passed over for the older one that passes, and that one is
// named with its time.
TEST(Restore, WithoutAChoiceTheNewestSoundBackupIsUsedAndNamed) {
    UpdatedFolder f;
    const std::string database = f.folder.databasePath();
    const std::string good = readFileBytes(f.backup);
    test::writeFileBytes(database + ".bak-20250101-000000.part", good.substr(0, good.size() / 2));
    std::string cutShort = database + ".bak-20240601-000000";
    test::writeFileBytes(cutShort, good.substr(0, good.size() / 2));

    update::ChosenBackup chosen = update::newestSoundBackup(database, key);

    EXPECT_EQ(chosen.path, f.backup);
    EXPECT_EQ(chosen.time, "2023-11-14 22:13:20");
    EXPECT_EQ(chosen.persons, 150);
    ASSERT_EQ(chosen.skipped.size(), 1u);
    EXPECT_NE(chosen.skipped.front().find("zod.mdb.bak-20240601-000000"), std::string::npos)
        << chosen.skipped.front();
}

// One state, one word: a damaged first page reads the same in a run and in a restore.
TEST(Restore, ADamagedFirstPageIsSaidInTheWordsOfARun) {
    PayrollFolder folder(false);
    sample::writeSample(folder.nativeFolder(), {.persons = 20, .seed = 3});
    std::string bytes = readFileBytes(folder.databasePath());
    bytes[200] ^= 0x5A;
    test::writeFileBytes(folder.databasePath(), bytes);
    const std::string words = "数据库密码不正确，或文件已损坏";

    Connection run;
    run.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    try {
        run.Open();
        ADD_FAILURE() << "opened a file whose first page is damaged";
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.text().find(words), std::string::npos) << e.text();
    }
    try {
        update::checkBackup(folder.databasePath(), key);
        ADD_FAILURE() << "took a file whose first page is damaged for a backup";
    } catch (const update::RestoreError& e) {
        EXPECT_NE(e.text().find(words), std::string::npos) << e.text();
    }
}

// The copy of the current content goes through the same verified copy as a run's backup: a
// folder that cannot be synced refuses the restore, with the database as it was and no copy
// left that the medium may not keep.
TEST(Restore, AKeptCopyWhoseFolderCannotBeSyncedRefusesTheRestore) {
    UpdatedFolder f;
    const std::string database = f.folder.databasePath();
    const std::string before = readFileBytes(database);
    const std::string folderBefore = test::listing(f.folder.nativeFolder());
    test::FaultyMedium medium;
    medium.sync = [](int fd) {
        struct stat st {};
        fstat(fd, &st);
        if (!S_ISDIR(st.st_mode))
            return ::fsync(fd);
        errno = EIO;
        return -1;
    };
    try {
        update::restoreFromBackup(database, f.backup, key, 1800000000);
        ADD_FAILURE() << "restored without the kept copy's name on the medium";
    } catch (const update::RestoreError& e) {
        EXPECT_NE(e.text().find("数据库未作任何改动"), std::string::npos) << e.text();
    }
    EXPECT_TRUE(readFileBytes(database) == before);
    EXPECT_EQ(test::listing(f.folder.nativeFolder()), folderBefore);
}
