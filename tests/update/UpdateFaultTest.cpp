/*
 * Checks that the update run leaves a database that passes its integrity check, and whose error
 * message and report say exactly what was saved. The faults are a refused statement, a failed
 * write or sync, and an unreadable personnel table. The FaultedRun fixture builds a sample folder
 * once per test and keeps its raw bytes and its payroll state before and after one clean run.
 * restore() writes those bytes back, so each faulted run starts from the same file. runOnce drives
 * the plain update and runReported drives the safeguarded one; expectHonest and expectReportHonest
 * judge the message, report and backup against the before and after states.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ReportReading.h"
#include "tools/SampleGenerator.h"
#include "update/SafeguardedRun.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::FaultyVfs;
using talvo::test::PayrollFolder;
using talvo::test::PayrollState;
using talvo::test::Rows;

namespace {

// A sample payroll folder, with the state before and after one clean run.
class FaultedRun : public ::testing::Test {
  protected:
    // The order matters: the sample is written, its bytes and state are kept, one clean run
    // produces after, and the original bytes are put back so the test body starts from the
    // untouched sample.
    void SetUp() override {
        // Removing any earlier database first means writeSample starts with no file rather than
        // one left by another test.
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {persons, 11});
        original = test::readFileBytes(folder.databasePath());
        before = test::readPayrollState(folder.databasePath());
        runOnce();
        after = test::readPayrollState(folder.databasePath());
        restore();
    }

    void restore() {
        // The rollback journal goes first; a journal left by a failed run could otherwise be
        // rolled back into the restored bytes on the next open, and the file would no longer equal
        // original.
        std::filesystem::remove(folder.databasePath() + "-journal");
        test::writeFileBytes(folder.databasePath(), original);
    }

    // A small page cache makes the engine write pages in the middle of the run, not only at the
    // commit.
    void open(Connection& connection, bool smallCache) {
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        if (smallCache)
            connection.Execute("PRAGMA cache_size=10");
    }

    // Runs the update; the error it ended with, if any.
    std::optional<RuntimeError> runOnce(bool smallCache = false) {
        Connection connection;
        open(connection, smallCache);
        test::RecordingView view;
        // Only RuntimeError is caught, and it is returned by value, so the caller can inspect its
        // text, number and transaction flag after this run's connection has gone out of scope.
        try {
            update::runUpdate(connection, view);
            return std::nullopt;
        } catch (const RuntimeError& e) {
            return e;
        }
    }

    // The run with its safeguards: the backup, and the report of what it did. The error it
    // ended with, if any; `report` gets the report's path.
    std::optional<RuntimeError> runReported(bool smallCache, std::string& report) {
        // Every file except the database is deleted first, so any backup or report counted
        // afterwards can only come from this run, not from an earlier fault iteration.
        for (const auto& entry : std::filesystem::directory_iterator(folder.nativeFolder()))
            if (entry.path().filename() != "zod.mdb")
                std::filesystem::remove(entry.path());
        Connection connection;
        open(connection, smallCache);
        test::RecordingView view;
        std::optional<RuntimeError> error;
        try {
            update::runWithSafeguards(connection, view, false, std::time(nullptr));
        } catch (const RuntimeError& e) {
            error = e;
        }
        auto names = test::reportNames(folder.nativeFolder());
        // The path is set only when exactly one report exists; none or several leave it empty,
        // which expectReportHonest then fails on.
        report = names.size() == 1 ? folder.nativeFolder() + "/" + names.front() : "";
        return error;
    }

    // The report's last line says what the file holds, in the words of the message; and the
    // report has its final name.
    void expectReportHonest(const std::string& report, const std::optional<RuntimeError>& error,
                            const PayrollState& state, const std::string& context) {
        ASSERT_NE(report, "") << context;
        EXPECT_EQ(report.find("未完成"), std::string::npos) << context;
        test::Report whole = test::readReport(report);
        const test::Rows& outcome = whole.outcome;
        ASSERT_FALSE(outcome.empty()) << context;
        const std::string& said = outcome.back();
        // A row for every person the run went through, however it ended.
        std::smatch stoppedAt;
        // Expected person rows: all of them when the run finished or stopped at the commit; when
        // it stopped at person N, the N-1 before it, so a stop at the 4th lists 3; any other stop
        // lists none.
        size_t listed = 0;
        if (!error || said.find("更新在提交时停止") != std::string::npos)
            listed = static_cast<size_t>(persons);
        else if (std::regex_search(said, stoppedAt, std::regex("更新在第 (\\d+) 位人员")))
            listed = std::stoul(stoppedAt[1]) - 1;
        EXPECT_EQ(whole.persons.size(), listed) << context << ": " << said;
        // Each row's after-values are what the table holds; a run that saved nothing says so in
        // its name and rows, and leaves no backup unless the file differs from it.
        const bool nothingSaved = error && (said.find("均未保存") != std::string::npos ||
                                            said.find("数据库未作任何改动") != std::string::npos);
        // Allowance and total as text in key order, matched to the report's person rows by
        // position; nulls become empty strings so they still compare.
        const Rows dab = folder.rows(
            "select coalesce(cast(津贴 as text),''), coalesce(cast(合计 as text),'') from dab "
            "order by 序号, rowid");
        // A commit that failed on a full medium can leave a journal that only the next open
        // can roll back: then nothing can be read back, and the report says so.
        const bool readBack = std::none_of(outcome.begin(), outcome.end(), [](const auto& line) {
            // rfind at position 0 is a prefix test: any outcome line that begins with the
            // read-back error means the rows could not be checked against the table.
            return line.rfind("读回人员档案时出错", 0) == 0;
        });
        // Bounded by both sizes, so a short table or report gives fewer comparisons instead of an
        // out-of-range index.
        for (size_t i = 0; i < whole.persons.size() && i < dab.size(); ++i) {
            using namespace test::detailColumn;
            const Rows& row = whole.persons[i];
            Rows held = test::splitRow(dab[i]);
            // Amounts are compared with sameAmount rather than as text; when nothing could be read
            // back, each row must instead carry the could-not-read mark.
            if (readBack)
                EXPECT_TRUE(test::sameAmount(row[AllowanceAfter], held[0]) &&
                            test::sameAmount(row[TotalAfter], held[1]))
                    << context << " row " << i;
            else
                EXPECT_EQ(row[DabMark], "未能读回人员档案") << context << " row " << i;
            // Every row's saved column follows the run as a whole: all rows say unsaved or all say
            // saved.
            EXPECT_EQ(row[Saved], nothingSaved ? "未保存" : "已保存") << context << " row " << i;
        }
        // A stop at the commit must still list the same persons without a standard as the clean
        // run did.
        if (said.find("更新在提交时停止") != std::string::npos) {
            EXPECT_EQ(whole.withoutStandard, cleanReport.withoutStandard) << context;
        }
        // The report's file name carries the unsaved suffix exactly when nothing was saved.
        EXPECT_EQ(report.find("-未保存.xlsx") != std::string::npos, nothingSaved)
            << context << ": " << report;
        Rows backups;
        for (const auto& entry : std::filesystem::directory_iterator(folder.nativeFolder()))
            if (entry.path().filename().string().rfind("zod.mdb.bak-", 0) == 0)
                backups.push_back(entry.path());
        // A run that saved something must leave exactly one backup. A run that saved nothing may
        // leave none, or one whose bytes differ from the current database.
        if (!nothingSaved) {
            EXPECT_EQ(backups.size(), 1u) << context;
        } else if (!backups.empty()) {
            EXPECT_NE(test::readFileBytes(backups.front()),
                      test::readFileBytes(folder.databasePath()))
                << context << ": a backup of a run that saved nothing, the file's very bytes";
        }
        // Without an error, the last line must begin with the finished status and the file must
        // equal the clean run's state.
        if (!error) {
            EXPECT_EQ(said.rfind(update::finishedStatus, 0), 0u) << context << ": " << said;
            EXPECT_EQ(state, after) << context;
            return;
        }
        // The report's last line must appear as a whole line of the error text, bounded by
        // newlines. It is then judged like the message, with the transaction flag unknown.
        EXPECT_NE(error->text().find("\n" + said + "\n"), std::string::npos)
            << context << ": " << said << " / " << error->text();
        expectHonest(said, std::nullopt, state, context + " (report)");
    }

    // What the error says was saved must be what the file holds: the first k persons updated
    // and the others as they were, or nothing at all.
    void expectHonest(const RuntimeError& error, const PayrollState& state,
                      const std::string& context) {
        // Passes the error's own transactionLost, so a lost transaction contradicts any claim that
        // something was saved.
        expectHonest(error.text(), error.transactionLost(), state, context);
    }
    void expectHonest(const std::string& text, std::optional<bool> transactionLost,
                      const PayrollState& state, const std::string& context) {
        std::smatch saved;
        // Case one: the message names k saved persons. In the order state.persons yields them, the
        // first k must equal after and the rest before, so k = 2 of 8 means two updated and six
        // untouched; the documents must be in their after state.
        if (std::regex_search(text, saved, std::regex("此前 (\\d+) 位人员的更新已保存"))) {
            // EXPECT_NE against true lets nullopt pass, so a report line, which has no transaction
            // flag, is judged on its text alone.
            EXPECT_NE(transactionLost, true) << context;
            size_t k = std::stoul(saved[1]);
            size_t i = 0;
            for (const auto& [key, rows] : state.persons) {
                // i++ counts persons as they are visited, so the expected state switches from
                // after to before exactly at index k.
                const auto& expected = (i++ < k ? after : before).persons.at(key);
                EXPECT_EQ(rows, expected)
                    << context << " person " << key << " of " << k << " saved";
            }
            EXPECT_EQ(state.documents, after.documents) << context;
        } else if (text.find("津贴文件和标准已保存") != std::string::npos) {
            EXPECT_NE(transactionLost, true) << context;
            EXPECT_EQ(state.persons, before.persons) << context;
            EXPECT_EQ(state.documents, after.documents) << context;
        } else {
            // Any other message must say that nothing was saved or that the database was not
            // changed, and the whole state must equal before.
            EXPECT_TRUE(text.find("均未保存") != std::string::npos ||
                        text.find("数据库未作任何改动") != std::string::npos)
                << context << ": " << text;
            EXPECT_EQ(state, before) << context;
        }
    }

    // The sample is written with this value, and the clean report must list exactly this many
    // persons.
    const long persons = 8;
    // Filled only by the fault sweep, before any faulted run is compared with it.
    test::Report cleanReport;  // of a run that finished
    PayrollFolder folder{false};
    // Raw bytes of the database before any run; restore() writes them back.
    std::string original;
    // States of the untouched sample and after one clean run; every check compares against one of
    // these or a mix of them.
    PayrollState before, after;
};

}  // namespace

// The trigger refuses only person 000003's dab update, so the first two persons stay saved and
// that person's own earlier changes must be undone.
TEST_F(FaultedRun, AStatementRefusedInTheMiddleOfAPersonUndoesThatPersonOnly) {
    // The third person's dab row refuses every update, after its new gzbd record went in.
    test::RawDatabase(folder.databasePath(), ModMainpub::databasePassword)
        .exec(
            "CREATE TRIGGER refuse BEFORE UPDATE ON dab WHEN old.序号='000003' "
            "BEGIN SELECT RAISE(ABORT, '人员档案已被锁定'); END");
    auto error = runOnce();
    ASSERT_TRUE(error);
    EXPECT_NE(error->text().find("人员档案已被锁定"), std::string::npos) << error->text();
    EXPECT_NE(error->text().find("此前 2 位人员的更新已保存"), std::string::npos) << error->text();
    EXPECT_EQ(error->number(),
              RuntimeError::DatabaseErrorBase + 19);  // the engine's constraint code
    PayrollState state = test::readPayrollState(folder.databasePath());
    EXPECT_EQ(state.integrity, "ok");
    expectHonest(*error, state, "trigger");
    // Checked by key as well, since expectHonest matches persons only by position.
    EXPECT_EQ(state.persons.at("000003"), before.persons.at("000003"));
}

// Sweeps injected faults across the file operations of a clean run, with the default and a small
// page cache. Each run is checked for integrity, message, report and backup, and a fault-free
// rerun must then reach the clean result.
TEST_F(FaultedRun, EveryFailedWriteOrSyncLeavesAWholeDatabaseThatSaysWhatWasSaved) {
    FaultyVfs vfs;
    std::string clean;
    // This first reported run has no fault; its report is the reference for runs that stop at the
    // commit.
    ASSERT_FALSE(runReported(false, clean));
    cleanReport = test::readReport(clean);
    ASSERT_EQ(cleanReport.persons.size(), static_cast<size_t>(persons));
    for (bool smallCache : {false, true}) {
        restore();
        vfs.clear();
        // The injector was cleared just before, so operations() counts only this run's file
        // operations at this cache size.
        ASSERT_FALSE(runOnce(smallCache));
        const long operations = vfs.operations();
        ASSERT_GT(operations, 3);
        // About sixty fault points per pass: with 300 operations the step is 5, so faults go in at
        // operations 1, 6, 11 and so on; under 60 operations the step stays 1 and every operation
        // is tried.
        const long step = std::max(1L, operations / 60);

        // The I/O error is injected as a one-off and the full disk as persistent, as set by the
        // flag passed to failAt.
        for (auto [fault, persistent] : {std::pair{FaultyVfs::Fault::IoError, false},
                                         std::pair{FaultyVfs::Fault::DiskFull, true}}) {
            for (long n = 1; n <= operations; n += step) {
                std::string context = std::string(smallCache ? "small cache, " : "") +
                                      (persistent ? "disk full" : "I/O error") + " at operation " +
                                      std::to_string(n) + " of " + std::to_string(operations);
                restore();
                vfs.failAt(n, fault, persistent);
                std::string report;
                auto error = runReported(smallCache, report);
                // fired is read before clear(), and clear() comes before the state is read, so the
                // check itself runs with no fault pending.
                bool fired = vfs.fired();
                vfs.clear();

                PayrollState state = test::readPayrollState(folder.databasePath());
                // Integrity is required whether or not the run reported an error.
                ASSERT_EQ(state.integrity, "ok") << context;
                if (error) {
                    // A failed run must have hit the injected fault and report it as a database
                    // error. A successful run, whether the fault hit or missed, must leave exactly
                    // the clean result.
                    EXPECT_TRUE(fired) << context << ": " << error->text();
                    EXPECT_TRUE(error->isDatabaseError()) << context << ": " << error->number();
                    expectHonest(*error, state, context);
                } else {
                    EXPECT_EQ(state, after) << context;
                }
                expectReportHonest(report, error, state, context);
                // A fault-free run on whatever the fault left must succeed and reach after.
                ASSERT_FALSE(runOnce()) << context;
                EXPECT_EQ(test::readPayrollState(folder.databasePath()), after)
                    << context << ", re-run";
            }
        }
    }
}

// dab is renamed aside and replaced by a view whose name column takes abs of the smallest 64-bit
// integer, which the engine rejects with an integer overflow when a row is read. The document and
// standard steps come before that read.
TEST_F(FaultedRun, APersonnelTableThatCannotBeReadKeepsTheStandardAndSaysSo) {
    test::RawDatabase(folder.databasePath(), ModMainpub::databasePassword)
        .exec(
            "ALTER TABLE dab RENAME TO dab_kept;"
            "CREATE VIEW dab AS SELECT 序号, abs(-9223372036854775807 - 1) AS 姓名, 津贴, 合计 "
            "FROM dab_kept");
    auto error = runOnce();
    ASSERT_TRUE(error);
    EXPECT_NE(error->text().find("integer overflow"), std::string::npos) << error->text();
    EXPECT_NE(error->text().find("更新在读取人员档案时停止。津贴文件和标准已保存，人员未作改动。"),
              std::string::npos)
        << error->text();
    // The real table is put back, so the state is read from it rather than from the failing view.
    test::RawDatabase(folder.databasePath(), ModMainpub::databasePassword)
        .exec("DROP VIEW dab; ALTER TABLE dab_kept RENAME TO dab");
    PayrollState state = test::readPayrollState(folder.databasePath());
    expectHonest(*error, state, "unreadable dab");
    // The standard in particular must be the one the clean run wrote, although the run failed.
    EXPECT_EQ(state.standard, after.standard);
}

// The name is 40 repetitions of five characters, 200 in all. The stop message must quote it whole,
// both in the error text and as the report's last line.
TEST_F(FaultedRun, AFailureAtAPersonWithALongNameIsToldWholeInTheMessageAndTheReport) {
    std::string longName;
    for (int i = 0; i < 40; ++i)
        longName += "欧阳长名字";
    test::RawDatabase raw(folder.databasePath(), ModMainpub::databasePassword);
    raw.exec("UPDATE dab SET 姓名='" + longName + "' WHERE 序号='000004'");
    // The trigger fires only on updates of 津贴 for 000004, so the run stops at the 4th person with
    // 3 saved.
    raw.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF 津贴 ON dab WHEN old.序号='000004' "
        "BEGIN SELECT RAISE(ABORT, '人员档案已被锁定'); END");
    std::string report;
    auto error = runReported(false, report);
    ASSERT_TRUE(error);
    const std::string where = "更新在第 4 位人员（序号 000004，" + longName +
                              "）处停止。此前 3 位人员的更新已保存；该人员及其后的人员未作改动。";
    EXPECT_NE(error->text().find("\n" + where + "\n"), std::string::npos) << error->text();
    auto outcome = test::outcomeOf(report);
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.back(), where);
}
