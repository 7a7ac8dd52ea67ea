#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "db/ClerkWords.h"
#include "db/ModMainpub.h"
#include "platform/EngineMessage.h"
#include "tests/support/InterruptedWrite.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tests/support/TempFolder.h"
#include "tools/SampleGenerator.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// A journal beside a sound payroll file that is not the file's own: one a run cut off on
// another payroll file left (a clerk copying folders between sticks brings it along), or bytes
// that are no journal at all. Each front-end action runs on it as talvo-cli runs it.
class JournalBesideTheFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {40, 5});
        backup = folder.databasePath() + ".bak-20240101-120000";
        test::writeFileBytes(backup, test::readFileBytes(folder.databasePath()));
        folder.exec("UPDATE dab SET 津贴='1.00'");  // the file differs from its backup
        original = test::readFileBytes(folder.databasePath());
    }
    void TearDown() override { ModMainpub::connection.reset(); }

    // The journal of a write cut off on another, larger payroll file.
    static std::string foreignJournal() {
        test::TempFolder other;
        sample::writeSample(other.path().string(), {120, 8});
        test::leaveInterruptedWrite(other / "zod.mdb");
        return test::readFileBytes(other / "zod.mdb-journal");
    }

    int run(const std::vector<std::string>& args) {
        char *outText = nullptr, *errText = nullptr;
        size_t outSize = 0, errSize = 0;
        std::string in;
        cli::Terminal t;
        t.out = open_memstream(&outText, &outSize);
        t.err = open_memstream(&errText, &errSize);
        t.in = fmemopen(in.data(), 1, "r");
        std::vector<std::string> all = args;
        all.push_back(folder.nativeFolder());
        int status = cli::runCli(all, t);
        std::fclose(t.out);
        std::fclose(t.err);
        std::fclose(t.in);
        said.assign(outText, outSize);
        said.append(errText, errSize);
        std::free(outText);
        std::free(errText);
        ModMainpub::connection.reset();
        return status;
    }
    std::string journalPath() const { return folder.databasePath() + "-journal"; }
    // Names in the folder that begin with `prefix`.
    std::vector<std::string> named(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.nativeFolder()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                names.push_back(entry.path().string());
        return names;
    }

    PayrollFolder folder{false};
    std::string original, backup, said;
};

const std::vector<std::vector<std::string>> actions = {
    {"--yes"}, {"--dry-run"}, {"--restore", "--yes"}};

}  // namespace

// The engine would write the other file's pages into this one: the bytes kept before it did so
// are put back, the journal is set aside under a name that says it does not belong, and
// nothing claims that the file was restored or left untouched by the engine.
TEST_F(JournalBesideTheFile, AJournalOfAnotherFileIsSetAsideAndTheFileKeepsEveryByte) {
    const std::string journal = foreignJournal();
    for (const auto& action : actions) {
        const std::string what = action.front();
        test::writeFileBytes(journalPath(), journal);
        int status = run(action);
        EXPECT_NE(said.find("不属于这个数据库"), std::string::npos) << what << ": " << said;
        EXPECT_EQ(said.find(journalRolledBackNotice), std::string::npos) << what << ": " << said;
        EXPECT_FALSE(std::filesystem::exists(journalPath())) << what;
        auto aside = named("zod.mdb-journal.不属于此文件-");
        ASSERT_EQ(aside.size(), 1u) << what;
        EXPECT_TRUE(test::readFileBytes(aside.front()) == journal) << what;
        std::filesystem::remove(aside.front());
        EXPECT_TRUE(named("zod.mdb.日志回滚前-").empty()) << what;
        EXPECT_TRUE(named("zod.mdb-journal.日志回滚前-").empty()) << what;
        if (what == "--restore") {
            // The restore goes on with the file as it was, and keeps that as it was.
            EXPECT_EQ(status, cli::exitUpdated) << said;
            EXPECT_EQ(test::readPayrollState(folder.databasePath()),
                      test::readPayrollState(backup));
            auto kept = named("zod.mdb.bak-");
            ASSERT_EQ(kept.size(), 2u) << said;
            std::string keptCopy = kept[0] == backup ? kept[1] : kept[0];
            EXPECT_TRUE(test::readFileBytes(keptCopy) == original);
        } else {
            EXPECT_EQ(status, cli::exitFailed) << what << ": " << said;
            EXPECT_EQ(said.find("未作任何改动"), std::string::npos) << what << ": " << said;
            EXPECT_TRUE(test::readFileBytes(folder.databasePath()) == original) << what;
        }
    }
}

// Bytes that are no journal: the engine removes them and changes nothing, and that is what is
// said, not a rollback.
TEST_F(JournalBesideTheFile, BytesThatAreNoJournalAreSaidToBeIgnored) {
    for (const auto& action : actions) {
        const std::string what = action.front();
        test::writeFileBytes(journalPath(), std::string(3000, 'j'));
        std::string before = test::readFileBytes(folder.databasePath());
        int status = run(action);
        EXPECT_EQ(status, cli::exitUpdated) << what << ": " << said;
        EXPECT_EQ(said.find(journalRolledBackNotice), std::string::npos) << what << ": " << said;
        EXPECT_NE(said.find(journalIgnoredNotice), std::string::npos) << what << ": " << said;
        EXPECT_FALSE(std::filesystem::exists(journalPath())) << what;
        EXPECT_TRUE(named("zod.mdb.日志回滚前-").empty()) << what;
        if (what == "--dry-run") {
            EXPECT_TRUE(test::readFileBytes(folder.databasePath()) == before);
        }
    }
}

// A journal the file's own write left is rolled back, and the restore says so in the run's
// words before it puts the backup in.
TEST_F(JournalBesideTheFile, ARestoreSaysSoWhenItRollsTheFilesOwnJournalBack) {
    const auto before = test::readPayrollState(folder.databasePath());
    test::leaveInterruptedWrite(folder.databasePath());
    ASSERT_EQ(run({"--restore", "--yes"}), cli::exitUpdated) << said;
    EXPECT_NE(said.find(journalRolledBackNotice), std::string::npos) << said;
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), test::readPayrollState(backup));
    auto kept = named("zod.mdb.bak-");
    ASSERT_EQ(kept.size(), 2u);
    std::string keptCopy = kept[0] == backup ? kept[1] : kept[0];
    // As it was before the cut-off write: the same rows (the pages come back from the journal
    // encrypted anew, so not the same bytes).
    EXPECT_EQ(test::readPayrollState(keptCopy), before);
}
