#include <gtest/gtest.h>

#include <filesystem>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tools/SampleGenerator.h"

using namespace talvo;
using talvo::test::FaultyVfs;
using talvo::test::PayrollFolder;

namespace {

// A transaction whose changed pages have partly reached the file already (a small page cache
// spills them), when the medium stops taking writes: its rollback cannot put them back.
class FailedRollback : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {40, 3});
        before = test::readPayrollState(folder.databasePath());
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        connection.Execute("PRAGMA cache_size=5");
        vfs.clear();
    }

    void changeEveryRecord() { connection.Execute("Update gzbd Set 津贴补贴='9999.00'"); }
    std::string journalPath() const { return folder.databasePath() + "-journal"; }

    // The file as the next start finds it, once the medium takes writes again.
    void expectTheNextOpenRestoresTheFile() {
        vfs.clear();
        Connection next;
        next.ConnectionString = connection.ConnectionString;
        next.Open();
        EXPECT_EQ(test::readPayrollState(folder.databasePath()), before);
        EXPECT_FALSE(std::filesystem::exists(journalPath()));
    }

    PayrollFolder folder{false};
    test::PayrollState before;
    FaultyVfs vfs;
    Connection connection;
};

}  // namespace

// The engine's ROLLBACK answers success even when it could not write the pages back: it keeps
// the journal beside the file, which puts the file right at the next reading.
TEST_F(FailedRollback, OfTheTransactionLeavesTheJournalThatRestoresTheFile) {
    int depth = connection.beginUnit();
    changeEveryRecord();
    vfs.failAt(1, FaultyVfs::Fault::IoError, true);
    connection.rollbackUnit(depth);
    EXPECT_TRUE(vfs.fired());
    EXPECT_TRUE(std::filesystem::exists(journalPath()));
    EXPECT_EQ(connection.unitDepth(), 0);
    expectTheNextOpenRestoresTheFile();
}

// A person's savepoint that cannot be rolled back must not be committed with the persons before
// it: the whole transaction goes, and the outer commit says that nothing was saved.
TEST_F(FailedRollback, OfAnInnerUnitUndoesTheWholeTransactionAndNoCommitFollows) {
    int whole = connection.beginUnit();
    connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2010.07','kept?')");
    int person = connection.beginUnit();
    changeEveryRecord();
    vfs.failAt(1, FaultyVfs::Fault::IoError, true);
    try {
        connection.rollbackUnit(person);
        FAIL() << "the failed savepoint rollback went unreported";
    } catch (const RuntimeError& e) {
        EXPECT_TRUE(e.transactionLost()) << e.text();
    }
    EXPECT_EQ(connection.unitDepth(), 0);
    try {
        connection.commitUnit(whole);
        FAIL() << "a commit after the transaction was gone reported success";
    } catch (const RuntimeError& e) {
        EXPECT_TRUE(e.transactionLost()) << e.text();
    }
    expectTheNextOpenRestoresTheFile();
}
