#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "db/ClerkWords.h"
#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/EngineMessage.h"
#include "platform/RuntimeError.h"
#include "tests/support/FaultyMedium.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tools/SampleGenerator.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// A payroll folder as a write left it when it was cut off: the file with some changed pages in
// it and the hot journal beside it that can undo them.
class InterruptedWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {40, 3});
        before = test::readPayrollState(folder.databasePath());

        // The image of the file and its journal while another handle is mid-transaction, with
        // a page cache small enough that changed pages reach the file before the commit.
        PayrollFolder writer(false);
        std::filesystem::copy_file(folder.databasePath(), writer.databasePath());
        writer.exec("PRAGMA cache_size=5");
        writer.exec("BEGIN");
        writer.exec("UPDATE gzbd SET 津贴补贴='9999.00'");
        std::string file = test::readFileBytes(writer.databasePath());
        std::string journal = test::readFileBytes(writer.databasePath() + "-journal");
        writer.exec("ROLLBACK");
        ASSERT_NE(file, test::readFileBytes(folder.databasePath())) << "no page was spilled";
        test::writeFileBytes(folder.databasePath(), file);
        test::writeFileBytes(journalPath(), journal);
    }

    std::string journalPath() const { return folder.databasePath() + "-journal"; }
    void open(Connection& connection) const {
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
    }

    PayrollFolder folder{false};
    test::PayrollState before;
};

}  // namespace

TEST_F(InterruptedWrite, AJournalLeftBesideTheFileIsRolledBackAtOpenAndSaidSo) {
    Connection connection;
    open(connection);
    EXPECT_TRUE(connection.journalRolledBackAtOpen());
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), before);
    EXPECT_EQ(connection.Execute("select count(*) as n from gzbd where 津贴补贴='9999.00'")
                  .Fields("n")
                  .toText(),
              "0");

    Connection again;  // nothing left to roll back
    open(again);
    EXPECT_FALSE(again.journalRolledBackAtOpen());
}

TEST_F(InterruptedWrite, AJournalThatCannotBeRolledBackIsKeptAndTheClerkToldToKeepIt) {
    std::string file = test::readFileBytes(folder.databasePath());
    std::string journal = test::readFileBytes(journalPath());
    {
        test::FaultyVfs vfs;
        vfs.failAt(1, test::FaultyVfs::Fault::DiskFull, true);  // the medium is full
        Connection connection;
        try {
            open(connection);
            FAIL() << "opened without rolling back";
        } catch (const RuntimeError& e) {
            EXPECT_TRUE(vfs.fired());
            EXPECT_EQ(e.text().rfind(journalKeptNotice, 0), 0u) << e.text();
            EXPECT_NE(e.text().find("请不要移动或删除 zod.mdb-journal"), std::string::npos);
            EXPECT_NE(e.text().find("数据库引擎代码"), std::string::npos) << e.text();
            EXPECT_TRUE(e.isDatabaseError()) << e.number();
        }
        EXPECT_FALSE(connection.isOpen());
    }
    EXPECT_EQ(test::readFileBytes(journalPath()), journal);  // what can still put it right
    EXPECT_TRUE(std::filesystem::exists(folder.databasePath()));

    Connection later;  // space freed: the next start rolls it back
    open(later);
    EXPECT_TRUE(later.journalRolledBackAtOpen());
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), before);
}

// Before the engine may play a journal back, the file's and the journal's bytes are kept. A
// medium that cannot keep them (its syncs fail, as on a stick being pulled) stops the open
// before the engine reads anything: both stay as they were, and no half-kept copy is left.
TEST_F(InterruptedWrite, WhenTheBytesCannotBeKeptTheJournalIsNotPlayedAndNothingIsLeft) {
    const std::string file = test::readFileBytes(folder.databasePath());
    const std::string journal = test::readFileBytes(journalPath());
    {
        test::FaultyMedium medium;
        medium.sync = [](int) {
            errno = EIO;
            return -1;
        };
        Connection connection;
        try {
            open(connection);
            FAIL() << "opened although nothing could be kept";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.text().rfind(journalNotKeptNotice, 0), 0u) << e.text();
        }
        EXPECT_FALSE(connection.isOpen());
    }
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), file);
    EXPECT_EQ(test::readFileBytes(journalPath()), journal);
    for (const auto& entry : std::filesystem::directory_iterator(folder.nativeFolder()))
        EXPECT_EQ(entry.path().filename().string().find("日志回滚前"), std::string::npos)
            << entry.path();

    Connection later;  // the medium answers again: the journal is played as at any start
    open(later);
    EXPECT_TRUE(later.journalRolledBackAtOpen());
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), before);
}
