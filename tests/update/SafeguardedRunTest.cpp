#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ReportReading.h"
#include "tools/SampleGenerator.h"
#include "update/SafeguardedRun.h"
#include "update/report/ChangeReport.h"
#include "update/safeguard/Backup.h"

using namespace talvo;
using namespace talvo::update;
using talvo::test::PayrollFolder;

namespace {

using test::outcomeOf;
using test::readReport;
using test::reportNames;
using test::Rows;
using test::sameAmount;
using namespace test::detailColumn;
constexpr std::time_t now = 1781000000;  // a fixed moment: names are known

// dab's rows in the order of the run, as the report shows them: 序号, 单位编号, 所属单位, 津贴,
// 合计, each as its stored text (Null as "").
const std::string dabInRunOrder =
    "select coalesce(cast(序号 as text),''), coalesce(cast(单位编号 as text),''), "
    "coalesce(cast(所属单位 as text),''), coalesce(cast(津贴 as text),''), "
    "coalesce(cast(合计 as text),'') from dab order by 序号, rowid";

// Each of the report's rows holds the table's row as it was before the run and as it is after,
// and says whether it was saved.
void expectRowsAreTheTable(const test::Report& report, const Rows& before, const Rows& after,
                           const std::string& saved) {
    ASSERT_EQ(report.persons.size(), before.size());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const Rows& row = report.persons[i];
        Rows was = test::splitRow(before[i]), is = test::splitRow(after[i]);
        ASSERT_EQ(row.size(), static_cast<size_t>(Count)) << i;
        EXPECT_EQ(row[Key], is[0]) << i;
        EXPECT_EQ(row[UnitCode], is[1]) << is[0];
        EXPECT_EQ(row[UnitName], is[2]) << is[0];
        EXPECT_TRUE(sameAmount(row[AllowanceBefore], was[3]))
            << is[0] << ": " << row[AllowanceBefore] << " / " << was[3];
        EXPECT_TRUE(sameAmount(row[TotalBefore], was[4]))
            << is[0] << ": " << row[TotalBefore] << " / " << was[4];
        EXPECT_TRUE(sameAmount(row[AllowanceAfter], is[3]))
            << is[0] << ": " << row[AllowanceAfter] << " / " << is[3];
        EXPECT_TRUE(sameAmount(row[TotalAfter], is[4]))
            << is[0] << ": " << row[TotalAfter] << " / " << is[4];
        EXPECT_EQ(row[Saved], saved) << is[0];
    }
}

// Stops the run when it has updated `at` persons.
struct CancellingView : test::RecordingView {
    explicit CancellingView(size_t at) : at(at) {}
    bool cancelRequested() override { return values.size() >= at; }
    size_t at;
};

class Safeguards : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {60, 21});
        original = test::readFileBytes(folder.databasePath());
    }

    std::unique_ptr<Connection> open() {
        auto connection = std::make_unique<Connection>();
        connection->ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection->Open();
        return connection;
    }
    SafeguardedRunResult run(bool dryRun, std::time_t at = now, bool smallCache = false) {
        auto connection = open();
        if (smallCache)
            connection->Execute("PRAGMA cache_size=10");
        test::RecordingView view;
        return runWithSafeguards(*connection, view, dryRun, at);
    }
    bool unchanged() const { return test::readFileBytes(folder.databasePath()) == original; }
    Rows folderNames() const {
        Rows names;
        for (const auto& e : std::filesystem::directory_iterator(folder.nativeFolder()))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    PayrollFolder folder{false};
    std::string original;
};

}  // namespace

TEST_F(Safeguards, TheBackupIsTheFileAsItWasBeforeTheRun) {
    auto first = run(false);
    EXPECT_EQ(first.backupPath, folder.databasePath() + ".bak-" + fileTimestamp(now));
    EXPECT_EQ(test::readFileBytes(first.backupPath), original);
    EXPECT_FALSE(unchanged());
    EXPECT_EQ(first.summary.persons, 60);

    std::string afterFirst = test::readFileBytes(folder.databasePath());
    auto second = run(false);  // the same second: a name of its own, nothing overwritten
    EXPECT_EQ(second.backupPath, first.backupPath + "-2");
    EXPECT_EQ(test::readFileBytes(second.backupPath), afterFirst);
    EXPECT_EQ(test::readFileBytes(first.backupPath), original);
    EXPECT_NE(second.reportPath, first.reportPath);
}

TEST_F(Safeguards, ABackupThatCannotBeWrittenStopsTheRunBeforeItWrites) {
    Rows namesBefore = folderNames();
    try {
        test::FileSizeLimit full(4096);
        run(false);
        FAIL() << "the run went on without a backup";
    } catch (const SafeguardError& e) {
        EXPECT_EQ(e.number(), 61);
        EXPECT_NE(e.text().find("磁盘空间不足"), std::string::npos) << e.text();
        EXPECT_NE(e.text().find("数据库未作任何改动"), std::string::npos) << e.text();
    }
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(folderNames(), namesBefore);  // no half backup, no report

    // A read-only folder, for a user the folder does not let write (root writes anywhere).
    for (auto p = std::filesystem::path(folder.nativeFolder()); p != "/tmp"; p = p.parent_path())
        chmod(p.c_str(), 0755);
    chmod(folder.nativeFolder().c_str(), 0555);
    chmod(folder.databasePath().c_str(), 0666);
    pid_t child = fork();
    if (child == 0) {
        int status = 3;
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            try {
                run(false);
                status = 1;
            } catch (const SafeguardError& e) {
                status =
                    e.number() == 70 && e.text().find("没有写入权限") != std::string::npos ? 0 : 2;
            } catch (...) {
                status = 4;
            }
        }
        _exit(status);
    }
    int status = -1;
    waitpid(child, &status, 0);
    chmod(folder.nativeFolder().c_str(), 0755);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: ran, 2: another error, 3: could not drop root, 4: no safeguard error";
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(folderNames(), namesBefore);
}

TEST_F(Safeguards, TheReportAgreesWithTheDatabaseRowByRow) {
    Rows dabBefore = folder.rows(dabInRunOrder);
    auto result = run(false);
    EXPECT_TRUE(result.backupKept);
    EXPECT_TRUE(std::filesystem::exists(result.backupPath));
    ASSERT_TRUE(result.reportComplete);
    EXPECT_EQ(result.reportPath,
              folder.nativeFolder() + "/津贴更新明细-" + fileTimestamp(now) + ".xlsx");
    auto report = readReport(result.reportPath);
    EXPECT_EQ(report.heading,
              (Rows{"序号",     "姓名",       "单位编号",   "所属单位",       "职务类别",
                    "职务",     "标准金额",   "处理",       "更新前津贴",     "更新后津贴",
                    "津贴变化", "更新前合计", "更新后合计", "合计变化",       "后续记录更正",
                    "津贴减少", "是否保存",   "人员档案",   "本次拟写入津贴", "本次拟写入合计"}));
    expectRowsAreTheTable(report, dabBefore, folder.rows(dabInRunOrder), "已保存");

    test::RawDatabase before(result.backupPath, ModMainpub::databasePassword);
    Rows keys = folder.rows("select 序号 from dab order by 序号");
    ASSERT_EQ(report.persons.size(), keys.size());
    long added = 0, changed = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto& row = report.persons[i];
        const std::string& key = keys[i];
        EXPECT_EQ(row[Key], key);
        std::string where = " where 序号='" + key + "'";
        EXPECT_EQ(row[Name], folder.value("select 姓名 from dab" + where));
        Rows was = {before.rows("select 津贴 from dab" + where).front(),
                    before.rows("select 合计 from dab" + where).front()};
        EXPECT_TRUE(sameAmount(row[AllowanceBefore], was[0]) &&
                    sameAmount(row[TotalBefore], was[1]))
            << key;
        // A saved run wrote what it computed.
        EXPECT_TRUE(row[AllowanceWritten].empty() ||
                    sameAmount(row[AllowanceWritten], row[AllowanceAfter]))
            << key;
        EXPECT_EQ(row[DabMark], "") << key;

        std::string effective = " and 执行年月='2010.07' and 变化原因='津贴补贴'";
        long recordsBefore =
            std::stol(before.rows("select count(*) from gzbd" + where + effective).front());
        long recordsAfter =
            std::stol(folder.value("select count(*) from gzbd" + where + effective));
        EXPECT_EQ(row[Action] == "新增2010.07记录", recordsAfter == recordsBefore + 1)
            << key << " " << row[Action];
        EXPECT_EQ(row[Action] == "已有2010.07记录", recordsBefore > 0) << key << " " << row[Action];
        EXPECT_LE(std::stol(row[LaterChanged]),
                  std::stol(folder.value("select count(*) from gzbd" + where +
                                         " and 执行年月>'2010.07'")));
        added += row[Action] == "新增2010.07记录";
        changed += std::stol(row[LaterChanged]);
    }
    EXPECT_EQ(added, result.summary.recordsAdded);
    EXPECT_EQ(changed, result.summary.recordsChanged);
    EXPECT_EQ(test::countOf(report, "有无标准金额记录的人员"),
              std::to_string(result.summary.personsWithoutStandard));
    EXPECT_EQ(test::countOf(report, "已保存：新增2010.07记录"), std::to_string(added));
    EXPECT_EQ(test::countOf(report, "本次尝试：新增2010.07记录"), std::to_string(added));
    EXPECT_EQ(test::countOf(report, "人员档案未更新的人员"), "0");
    EXPECT_EQ(test::countOf(report, "备份"),
              std::filesystem::path(result.backupPath).filename().string());

    // Every pair listed really has no amount, and some do.
    ASSERT_FALSE(report.withoutStandard.empty());
    for (const auto& pair : report.withoutStandard) {
        ASSERT_EQ(pair.size(), 3u);
        EXPECT_EQ(folder.value("select count(*) from jtbt where 职务类别='" + pair[0] +
                               "' and 职务='" + pair[1] + "' and 0+津贴金额<>0"),
                  "0")
            << pair[0] << " " << pair[1];
        EXPECT_GT(std::stol(pair[2]), 0);
    }
    // What was saved; the report has its final name, and nothing else is left.
    EXPECT_EQ(report.outcome,
              Rows{"津贴更新完毕，请检查！津贴文件、标准和全部 60 位人员的更新已保存。"});
    EXPECT_EQ(reportNames(folder.nativeFolder()),
              Rows{"津贴更新明细-" + fileTimestamp(now) + ".xlsx"});
}

TEST_F(Safeguards, AStoppedRunReportsUpToTheFailingPerson) {
    // The first person from 000005 on whose dab row the run updates refuses it.
    folder.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON dab WHEN old.序号>='000005' "
        "BEGIN SELECT RAISE(ABORT, '人员档案已被锁定'); END");
    std::string reportPath = ChangeReport::pathFor(folder.nativeFolder(), false, now, "-部分保存");
    Rows dabBefore = folder.rows(dabInRunOrder);
    std::string message;
    try {
        run(false);
        FAIL();
    } catch (const RuntimeError& e) {
        message = e.text();
        EXPECT_NE(e.text().find("更新明细（写到停止处）：" + reportPath), std::string::npos)
            << e.text();
    }
    auto report = readReport(reportPath);
    size_t personsReported = report.persons.size();
    EXPECT_GE(personsReported, 4u);
    EXPECT_EQ(report.persons.back()[0],
              folder.value("select 序号 from dab order by 序号 limit 1 offset " +
                           std::to_string(personsReported - 1)));

    // The outcome: the error, then where the run stopped and what was saved, in the words of
    // the message.
    Rows outcome = report.outcome;
    ASSERT_GE(outcome.size(), 2u);
    EXPECT_EQ(outcome.front().rfind("运行时错误 50019：", 0), 0u) << outcome.front();
    EXPECT_EQ(std::count_if(outcome.begin(), outcome.end(),
                            [](const std::string& line) {
                                return line.find("人员档案已被锁定") != std::string::npos;
                            }),
              1);
    std::string saved = "更新在第 " + std::to_string(personsReported + 1) + " 位人员（序号 " +
                        folder.value("select 序号 from dab order by 序号 limit 1 offset " +
                                     std::to_string(personsReported)) +
                        "，";
    EXPECT_EQ(outcome.back().rfind(saved, 0), 0u) << outcome.back();
    EXPECT_NE(outcome.back().find("此前 " + std::to_string(personsReported) +
                                  " 位人员的更新已保存；该人员及其后的人员未作改动。"),
              std::string::npos)
        << outcome.back();
    EXPECT_NE(message.find("\n" + outcome.back() + "\n"), std::string::npos) << message;
    EXPECT_EQ(reportNames(folder.nativeFolder()),
              Rows{"津贴更新明细-" + fileTimestamp(now) + "-部分保存.xlsx"});
    // The persons reported were saved: their rows are the table's.
    dabBefore.resize(personsReported);
    Rows dabAfter = folder.rows(dabInRunOrder);
    dabAfter.resize(personsReported);
    expectRowsAreTheTable(report, dabBefore, dabAfter, "已保存");
    EXPECT_TRUE(std::filesystem::exists(folder.databasePath() + ".bak-" + fileTimestamp(now)));
}

TEST_F(Safeguards, ADryRunChangesNoByteAndPreviewsTheRealRun) {
    auto preview = run(true, now, true);  // a small page cache: pages are written, then restored
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(preview.backupPath, "");
    EXPECT_EQ(preview.reportPath,
              folder.nativeFolder() + "/津贴更新预览-" + fileTimestamp(now) + ".xlsx");
    EXPECT_FALSE(std::filesystem::exists(folder.databasePath() + "-journal"));

    auto real = run(false, now + 1);
    EXPECT_FALSE(unchanged());
    auto realReport = readReport(real.reportPath), previewReport = readReport(preview.reportPath);
    // The same rows, but for whether they were saved.
    for (auto* report : {&realReport, &previewReport})
        for (Rows& row : report->persons)
            row.at(Saved) = "";
    EXPECT_EQ(realReport.persons, previewReport.persons);
    EXPECT_EQ(realReport.withoutStandard, previewReport.withoutStandard);
    EXPECT_EQ(previewReport.outcome, Rows{"预览完毕，数据库未作任何改动。"});
    EXPECT_EQ(real.summary.recordsAdded, preview.summary.recordsAdded);
    EXPECT_GT(real.summary.recordsAdded, 0);
}

TEST_F(Safeguards, ACancelRollsBackTheWholeRunAndTheReportSaysSo) {
    const Rows dab = folder.rows(dabInRunOrder);
    // Before the first person, in the middle, after the last one (before the commit).
    for (size_t at : {0, 25, 60}) {
        CancellingView view(at);
        auto connection = open();
        auto result = runWithSafeguards(*connection, view, false, now + static_cast<long>(at));
        connection.reset();
        EXPECT_TRUE(result.cancelled) << at;
        EXPECT_TRUE(unchanged()) << at;
        EXPECT_FALSE(std::filesystem::exists(folder.databasePath() + "-journal")) << at;
        ASSERT_TRUE(result.reportComplete) << at;
        auto report = readReport(result.reportPath);
        EXPECT_EQ(report.outcome, Rows{cancelledStatus}) << at;
        // The persons done before the cancel, as the table holds them: unchanged, not saved.
        Rows unchangedRows(dab.begin(), dab.begin() + static_cast<long>(at));
        expectRowsAreTheTable(report, unchangedRows, unchangedRows, "未保存");
        EXPECT_EQ(test::countOf(report, "已保存：更新的人员"), "0") << at;
        EXPECT_EQ(test::countOf(report, "本次尝试：更新的人员"), std::to_string(at)) << at;
        EXPECT_EQ(result.reportPath, ChangeReport::pathFor(folder.nativeFolder(), false,
                                                           now + static_cast<long>(at), "-已取消"));
        EXPECT_EQ(std::find(view.captions.begin(), view.captions.end(), finishedStatus),
                  view.captions.end());
        // Nothing saved: the backup, the file's very bytes, is gone, and the report says so.
        EXPECT_FALSE(result.backupKept) << at;
        EXPECT_FALSE(std::filesystem::exists(result.backupPath)) << at;
        auto backupLine = test::countOf(report, "备份");
        ASSERT_TRUE(backupLine) << at;
        EXPECT_NE(backupLine->find("备份已删除"), std::string::npos) << *backupLine;
    }
}

// Keys the run's UPDATE of dab misses (trailing blanks; the records are keyed without them) or
// shares (two rows with one key), and a stored value no amount can show (a REAL infinity):
// each row shows what the table holds, the misses and shares are marked and counted, and the
// run is not stopped by what it reads for the report.
TEST_F(Safeguards, TheReportShowsRowsTheUpdateMissedOrSharedAsTheTableHoldsThem) {
    test::RawDatabase raw(folder.databasePath(), ModMainpub::databasePassword);
    raw.exec(
        "CREATE TABLE dab_real (序号 TEXT, 姓名 TEXT, 性别 TEXT, 单位编号 TEXT, 所属单位 TEXT, "
        "津贴 TEXT, 合计 REAL);"
        "INSERT INTO dab_real SELECT 序号, 姓名, 性别, 单位编号, 所属单位, 津贴, 合计 FROM dab;"
        "DROP TABLE dab; ALTER TABLE dab_real RENAME TO dab;"
        "CREATE INDEX dab_person ON dab(序号);"
        "UPDATE dab SET 序号='000003  ' WHERE 序号='000003';"
        "INSERT INTO dab SELECT 序号, '双份', 性别, 单位编号, 所属单位, '962', 962 FROM dab "
        "WHERE 序号='000006';"
        "UPDATE dab SET 合计=9e999 WHERE 序号='000007';");
    original = test::readFileBytes(folder.databasePath());
    const Rows dabBefore = folder.rows(dabInRunOrder);

    auto result = run(false);
    auto report = readReport(result.reportPath);
    const Rows dabAfter = folder.rows(dabInRunOrder);
    expectRowsAreTheTable(report, dabBefore, dabAfter, "已保存");
    ASSERT_EQ(report.persons.size(), 61u);

    auto rowOf = [&](const std::string& key, size_t nth = 0) -> const Rows& {
        for (const Rows& row : report.persons)
            if (row[Key] == key && nth-- == 0)
                return row;
        throw std::runtime_error("no row " + key);
    };
    const Rows& missed = rowOf("000003  ");
    EXPECT_EQ(missed[DabMark], "人员档案未更新");
    EXPECT_EQ(missed[AllowanceAfter], missed[AllowanceBefore]);
    EXPECT_EQ(missed[AllowanceDown], "");
    // The first of the two rows' update changed both; the second finds its record made and
    // writes nothing, but shows what the first one wrote into it.
    const Rows &first = rowOf("000006"), &second = rowOf("000006", 1);
    EXPECT_EQ(first[DabMark], "序号重复，另有 1 行被改");
    EXPECT_EQ(second[DabMark], "序号重复，人员档案已随同序号的前一行更新");
    EXPECT_EQ(second[AllowanceBefore], "962");
    EXPECT_EQ(second[AllowanceAfter], first[AllowanceAfter]);
    EXPECT_NE(second[AllowanceAfter], "962");
    EXPECT_EQ(rowOf("000007")[TotalBefore], "Inf");
    EXPECT_EQ(test::countOf(report, "人员档案未更新的人员"), "1");
    EXPECT_EQ(test::countOf(report, "序号重复的人员"), "2");
}

TEST_F(Safeguards, AKilledRunLeavesOnlyAReportWhoseNameSaysItIsIncomplete) {
    test::PayrollState before = test::readPayrollState(folder.databasePath());
    pid_t child = fork();
    if (child == 0) {
        struct KilledView : test::RecordingView {
            void setProgressValue(float v) override {
                if (v == 30)
                    raise(SIGKILL);
            }
        } view;
        auto connection = open();
        runWithSafeguards(*connection, view, false, now);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(reportNames(folder.nativeFolder()),
              Rows{"津贴更新明细-" + fileTimestamp(now) + "-未完成.xlsx"});
    // The engine rolls the journal back at the next open: nothing of the run was saved.
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), before);
}

// A run killed during the commit (a pulled stick) is rolled back by the journal at the next
// open: no file beside the database may then say that the run was saved.
TEST_F(Safeguards, ARunKilledDuringItsCommitLeavesNoReportThatSaysItWasSaved) {
    test::PayrollState before = test::readPayrollState(folder.databasePath());
    pid_t child = fork();
    if (child == 0) {
        test::FaultyVfs vfs;
        vfs.onEvent([](const test::FaultyVfs::Event& event) {
            if (event.kind == test::FaultyVfs::Event::Sync &&
                event.path.find("-journal") != std::string::npos) {
                raise(SIGKILL);  // the commit has begun
            }
        });
        auto connection = open();
        test::RecordingView view;
        runWithSafeguards(*connection, view, false, now);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), before);
    const Rows reports = reportNames(folder.nativeFolder());
    ASSERT_EQ(reports, Rows{"津贴更新明细-" + fileTimestamp(now) + "-未完成.xlsx"});
    EXPECT_EQ(std::filesystem::file_size(folder.nativeFolder() + "/" + reports.front()), 0u);
}

TEST_F(Safeguards, TheFinishedStatusComesOnlyOnceTheReportIsWholeUnderItsFinalName) {
    // What the folder held when the run said it had finished.
    struct WatchingView : test::RecordingView {
        explicit WatchingView(std::string folder) : folder(std::move(folder)) {}
        void setStatus(const std::string& caption) override {
            if (caption == finishedStatus || caption == previewFinishedStatus)
                reportsWhenFinished = reportNames(folder);
            RecordingView::setStatus(caption);
        }
        std::string folder;
        Rows reportsWhenFinished;
    };
    for (bool dryRun : {true, false}) {
        WatchingView view(folder.nativeFolder());
        auto connection = open();
        auto result = runWithSafeguards(*connection, view, dryRun, now);
        std::string name = std::filesystem::path(result.reportPath).filename();
        EXPECT_EQ(view.reportsWhenFinished, Rows{name}) << dryRun;
        EXPECT_EQ(name.find("未完成"), std::string::npos) << dryRun;
        EXPECT_FALSE(outcomeOf(result.reportPath).empty()) << dryRun;
        std::filesystem::remove(result.reportPath);
    }
}

// A preview killed part-way leaves its copy of the file behind, as large as the file: the next
// run, holding the file's lock, removes such copies and nothing else.
TEST_F(Safeguards, CopiesLeftByKilledPreviewsAreRemovedAndNothingElse) {
    const std::string stamp = "20261201-101010";
    const Rows stale = {"zod.mdb.preview-" + stamp, "zod.mdb.preview-" + stamp + "-2",
                        "zod.mdb.preview-" + stamp + ".part",
                        "zod.mdb.preview-" + stamp + "-3.part"};
    const Rows kept = {"zod.mdb.bak-" + stamp,     "zod.mdb.preview-" + stamp + ".txt",
                       "zod.mdb.preview-2026",     "zod.mdb.preview-" + stamp + "-x",
                       "ZOD.MDB.preview-" + stamp, "工资.mdb.preview-" + stamp,
                       "zod.mdb.preview-2026.part"};
    const std::string outside = folder.nativeFolder() + "/../outside-" + stamp;
    for (bool dryRun : {true, false}) {
        for (const auto& name : stale)
            test::writeFileBytes(folder.nativeFolder() + "/" + name, original);
        for (const auto& name : kept)
            test::writeFileBytes(folder.nativeFolder() + "/" + name, "keep");
        test::writeFileBytes(outside, "keep");
        const std::string link = folder.nativeFolder() + "/zod.mdb.preview-20261201-111111";
        const std::string directory = folder.nativeFolder() + "/zod.mdb.preview-20261201-121212";
        std::filesystem::create_symlink(outside, link);
        std::filesystem::create_directory(directory);

        run(dryRun, now + (dryRun ? 0 : 1));

        const std::string context = dryRun ? "preview" : "run";
        for (const auto& name : stale)
            EXPECT_FALSE(std::filesystem::exists(folder.nativeFolder() + "/" + name))
                << context << ": " << name;
        for (const auto& name : kept)
            EXPECT_EQ(test::readFileBytes(folder.nativeFolder() + "/" + name), "keep")
                << context << ": " << name;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << context;
        EXPECT_EQ(test::readFileBytes(outside), "keep") << context;
        EXPECT_TRUE(std::filesystem::is_directory(directory)) << context;
        std::filesystem::remove(link);
        std::filesystem::remove(directory);
        std::filesystem::remove(outside);
        test::writeFileBytes(folder.databasePath(), original);
    }
}

// A run refused after its backup was made but before its first write (here: no name left for
// the report's file) leaves no backup beside the file: the file is that backup, byte for byte.
TEST_F(Safeguards, ARunRefusedBeforeItsFirstWriteLeavesNoBackup) {
    const std::string stem =
        folder.nativeFolder() + "/津贴更新明细-" + fileTimestamp(now) + incompleteSuffix;
    for (int n = 1; n < 100; ++n)
        test::writeFileBytes(stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".xlsx", "");
    Rows namesBefore = folderNames();
    EXPECT_THROW(run(false), SafeguardError);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(folderNames(), namesBefore);
}
