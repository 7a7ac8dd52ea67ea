#include <gtest/gtest.h>

#include <filesystem>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "tools/SampleGenerator.h"
#include "update/safeguard/Backup.h"
#include "update/safeguard/Preflight.h"
#include "update/SafeguardedRun.h"

using namespace talvo;
using namespace talvo::update;
using talvo::test::PayrollFolder;

namespace {

constexpr std::time_t now = 1781000000;

// Runs that must be refused before their first write: the file keeps every byte and nothing
// is left beside it.
class RefusedRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {30, 4});
        original = test::readFileBytes(folder.databasePath());
        namesBefore = test::listing(folder.nativeFolder());
    }
    SafeguardedRunResult run(bool dryRun = false) {
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        test::RecordingView view;
        return runWithSafeguards(connection, view, dryRun, now);
    }
    void expectNothingWritten(const std::string& context) {
        EXPECT_EQ(test::readFileBytes(folder.databasePath()), original) << context;
        EXPECT_EQ(test::listing(folder.nativeFolder()), namesBefore) << context;
    }
    void damageThePage(size_t fromTheEnd) {
        std::string bytes = test::readFileBytes(folder.databasePath());
        bytes[bytes.size() - fromTheEnd] ^= 0x20;
        test::writeFileBytes(folder.databasePath(), bytes);
        original = bytes;
    }

    PayrollFolder folder{false};
    std::string original, namesBefore;
};

}  // namespace

TEST_F(RefusedRun, TooLittleSpaceForBackupJournalAndGrowthIsRefusedNamingTheSpaceNeeded) {
    const SpaceNeeded real = spaceNeeded(original.size(), 1024, true);
    const SpaceNeeded preview = spaceNeeded(original.size(), 1024, false);
    ASSERT_LT(preview.total(), real.total());
    ASSERT_GE(real.total(), 3 * original.size());  // backup, journal and growth each

    folder.probe().availableBytes[folder.nativeFolder()] = real.total() - 1;
    try {
        run();
        FAIL() << "ran without room";
    } catch (const SafeguardError& e) {
        EXPECT_EQ(e.number(), 61);
        EXPECT_EQ(e.text().rfind("U盘剩余空间不足：本次更新需要约 ", 0), 0u) << e.text();
        char mb[32];
        std::snprintf(mb, sizeof mb, "%.1f MB", (real.total() + 104857.0) / 1048576.0);
        EXPECT_NE(e.text().find(mb), std::string::npos) << mb << " in " << e.text();
        EXPECT_NE(e.text().find("数据库未作任何改动"), std::string::npos);
    }
    expectNothingWritten("refused");

    run(true);  // a preview needs no backup and no growth
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), original);
    folder.probe().availableBytes[folder.nativeFolder()] = real.total();
    EXPECT_EQ(run().summary.persons, 30);
}

// A preview works on a copy of the file beside it, which grows as the file would: without room
// for both it is refused before the copy is made.
TEST_F(RefusedRun, APreviewWithoutRoomForItsCopyIsRefusedNamingTheCopy) {
    const SpaceNeeded preview = spaceNeeded(original.size(), 1024, false);
    ASSERT_GE(preview.total(), 2 * original.size() + 1024 * 1024);  // the copy, its growth, slack
    folder.probe().availableBytes[folder.nativeFolder()] = preview.total() - 1;
    try {
        run(true);
        FAIL() << "previewed without room for the copy";
    } catch (const SafeguardError& e) {
        EXPECT_EQ(e.number(), 61);
        EXPECT_NE(e.text().find("预览用的数据库副本"), std::string::npos) << e.text();
        EXPECT_NE(e.text().find("数据库未作任何改动"), std::string::npos) << e.text();
    }
    expectNothingWritten("preview refused");
    folder.probe().availableBytes[folder.nativeFolder()] = preview.total();
    EXPECT_EQ(run(true).summary.persons, 30);
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), original);
}

TEST_F(RefusedRun, ADamagedPageIsFoundBeforeTheFirstWriteAndSaidPlainly) {
    damageThePage(300);  // the last page: the open reads only the schema
    for (bool dryRun : {true, false}) {
        try {
            run(dryRun);
            FAIL() << "ran on a damaged file";
        } catch (const SafeguardError& e) {
            FAIL() << e.text();
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.text().rfind("数据库文件已损坏", 0), 0u) << e.text();
            EXPECT_NE(e.text().find("数据库未作任何改动"), std::string::npos) << e.text();
            EXPECT_EQ(e.number(), RuntimeError::DatabaseErrorBase + 11);
        }
        expectNothingWritten(dryRun ? "preview" : "run");
    }
}

TEST_F(RefusedRun, AFileWithoutThePayrollTablesIsNotAPayrollDatabase) {
    folder.exec("DROP TABLE gzbd");
    original = test::readFileBytes(folder.databasePath());
    try {
        run();
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::NotADatabase);
        EXPECT_NE(e.text().find("没有表 gzbd"), std::string::npos) << e.text();
    }
    expectNothingWritten("no gzbd");
}

// The medium fails one read while the engine checks the file: the file is sound, and nothing
// may send the clerk to an older backup. Said as an error of the medium, with the database as
// it was. A real run reads the file once for its backup before the check, a preview does not.
TEST_F(RefusedRun, OneReadErrorDuringTheCheckIsNotCalledDamage) {
    for (bool dryRun : {true, false}) {
        const long backupReads = dryRun ? 0 : static_cast<long>((original.size() + 65535) / 65536);
        test::FaultyVfs vfs;
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        vfs.failReadAt(backupReads + 5);  // a few pages into the check
        test::RecordingView view;
        try {
            runWithSafeguards(connection, view, dryRun, now);
            ADD_FAILURE() << "ran past a failed read";
        } catch (const RuntimeError& e) {
            EXPECT_TRUE(vfs.fired());
            EXPECT_EQ(e.text().rfind("读写U盘时出错", 0), 0u) << e.text();
            EXPECT_EQ(e.text().find("已损坏，本程序不能更新"), std::string::npos) << e.text();
            EXPECT_EQ(e.text().find("恢复 zod.mdb"), std::string::npos) << e.text();
            EXPECT_NE(e.text().find("数据库未作任何改动"), std::string::npos) << e.text();
            EXPECT_EQ(e.number(), RuntimeError::DatabaseErrorBase + 10) << e.text();
        }
        expectNothingWritten(dryRun ? "preview" : "run");
    }
}
