/*
 * Tests talvo-cli in two ways. CliRun calls cli::runCli in-process with a cli::Terminal whose
 * streams are memory buffers, on a fresh 12-person sample. CliProcess and the CliProgram tests
 * start the built program at TALVO_CLI_PATH as a separate process. Each test checks the exit
 * status, the text written to out and err, and the database's bytes or payroll state against what
 * was there before. CliRun::run captures the connection string and resets ModMainpub::connection
 * after every call, so each run opens its own connection and a test can make several runs in a
 * row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CliApp.h"
#include "cli/CliOptions.h"
#include "cli/ProgressLine.h"
#include "db/ClerkWords.h"
#include "db/ModMainpub.h"
#include "platform/ConnectionString.h"
#include "platform/EngineMessage.h"
#include "tests/support/InterruptedWrite.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tests/support/ReportReading.h"
#include "tools/SampleGenerator.h"
#include "update/safeguard/Backup.h"
#include "update/safeguard/Restore.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// talvo-cli run in-process on a sample payroll folder, its output captured.
class CliRun : public ::testing::Test {
  protected:
    // Removes whatever database the folder started with and writes a 12-person sample; its bytes
    // are kept for unchanged().
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {12, 5});
        original = test::readFileBytes(folder.databasePath());
    }
    // Also covers tests that call runCli with their own terminal and may leave the connection
    // open.
    void TearDown() override { ModMainpub::connection.reset(); }

    // args leaves out the program name; interactive sets both interactive and live, so the
    // question is asked and the live line drawn, and input is what the clerk types.
    int run(std::vector<std::string> args, bool interactive = false,
            const std::string& input = "") {
        char *outText = nullptr, *errText = nullptr;
        size_t outSize = 0, errSize = 0;
        // fmemopen reads from this copy, which lives until the stream is closed; size + 1 takes in
        // the terminating null, so even empty input gives a buffer of nonzero length.
        std::string in = input;
        cli::Terminal t;
        t.out = open_memstream(&outText, &outSize);
        t.err = open_memstream(&errText, &errSize);
        t.in = fmemopen(in.data(), in.size() + 1, "r");
        t.interactive = t.live = interactive;
        // A fixed width keeps the line layout from depending on the real terminal.
        t.columns = 100;
        int status = cli::runCli(args, t);
        // Taken before the connection is reset below, for tests that check the string a run opened
        // with.
        openedWith = ModMainpub::connection ? ModMainpub::connection->ConnectionString : "";
        // The memstream buffers and sizes are valid only after the streams are closed, which
        // flushes them.
        std::fclose(t.out);
        std::fclose(t.err);
        std::fclose(t.in);
        out.assign(outText, outSize);
        err.assign(errText, errSize);
        std::free(outText);
        std::free(errText);
        ModMainpub::connection.reset();
        return status;
    }
    // A byte-for-byte comparison with the copy taken in SetUp.
    bool unchanged() const { return test::readFileBytes(folder.databasePath()) == original; }
    bool updated() const {
        // An update is recognised by 19 jtbt rows dated 2010.07, the count this sample has once
        // updated.
        return folder.value("select count(*) from jtbt where 执行年月='2010.07'") == "19";
    }

    PayrollFolder folder{false};
    std::string original, out, err;
    std::string openedWith;  // the connection string of the last run
};

// The window's title and both notices, one line each, exactly as the window shows them.
const std::string heading =
    "澄岚市机关单位津贴更新专用\n"
    "    "
    "本程序只适用于澄岚市机关人员的津贴更新，其它地区其它单位请不要使用，以免造成工资额发生变化！\n"
    "    2010年7月执行的rize[2011]01z文,请核对是否是执行单位\n";

}  // namespace

// With --yes and no terminal the output is the heading, the two phase captions and exactly three
// summary lines: backup, report and persons.
TEST_F(CliRun, WithYesAndNoTerminalItRunsAndPrintsThePhaseLinesOnly) {
    EXPECT_EQ(run({"--yes"}), cli::exitUpdated) << err;
    std::string phases = heading + "正在更新津贴标准.......\n津贴更新完毕，请检查！\n";
    ASSERT_EQ(out.substr(0, phases.size()), phases);
    std::string summary = out.substr(phases.size());
    // The backup takes the database path plus ".bak-" and a time stamp, which the restore test
    // reads back.
    EXPECT_NE(summary.find("备份：" + folder.databasePath() + ".bak-"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("更新明细：" + folder.nativeFolder() + "/津贴更新明细-"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("共 12 人，新增记录 "), std::string::npos) << summary;
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 3) << summary;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(updated());
}

// A folder argument reaching the payroll folder through ".." and the run without any folder
// argument both give the same drive-form connection string.
TEST_F(CliRun, TheFolderArgumentIsTakenInItsDriveForm) {
    const std::string driveForm =
        "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=D:\\工资\\zod.MDB;pwd=（)#&~+$?5127";
    ASSERT_EQ(run({"--yes", "--dry-run", folder.nativeFolder() + "/../工资/"}), cli::exitUpdated)
        << err;
    EXPECT_EQ(openedWith, driveForm);
    ASSERT_EQ(run({"--yes"}), cli::exitUpdated) << err;  // the program's own folder
    EXPECT_EQ(openedWith, driveForm);
    EXPECT_TRUE(updated());
}

// Three ways to leave the run unconfirmed: no terminal (err then points to --yes), an answer of n,
// and end of input.
TEST_F(CliRun, WithoutConfirmationNothingIsWritten) {
    EXPECT_EQ(run({}), cli::exitNotConfirmed);
    EXPECT_NE(err.find("--yes"), std::string::npos) << err;
    EXPECT_TRUE(unchanged());

    EXPECT_EQ(run({}, true, "n\n"), cli::exitNotConfirmed);
    EXPECT_TRUE(unchanged());

    EXPECT_EQ(run({}, true, ""), cli::exitNotConfirmed);
    EXPECT_TRUE(unchanged());
}

// "\r\033[K" returns the cursor and clears the line, so each redraw of the live line starts with
// it. The last redraw shows 12/12 persons, a rate and the time remaining.
TEST_F(CliRun, OnATerminalItAsksAndDrawsOneLiveLine) {
    EXPECT_EQ(run({}, true, "y\n"), cli::exitUpdated) << err;
    EXPECT_NE(out.find("确认开始更新吗"), std::string::npos);
    EXPECT_NE(out.find("\r\033[K"), std::string::npos);
    EXPECT_NE(out.find("12/12 人"), std::string::npos) << out;
    EXPECT_NE(out.find("人/秒"), std::string::npos);
    EXPECT_NE(out.find("剩余"), std::string::npos);
    // the finished progress line, then the final caption on a line of its own
    EXPECT_NE(out.find("剩余 0:00\n津贴更新完毕，请检查！\n备份："), std::string::npos) << out;
    EXPECT_TRUE(updated());
}

// A missing file gives exitNoDatabase, the warning plus the folder searched and nothing on out;
// 4096 bytes of 'x' give exitFailed with the engine's number; bad arguments give exitUsage.
TEST_F(CliRun, MissingDatabaseBadDatabaseAndBadArguments) {
    std::filesystem::rename(folder.databasePath(), folder.nativeFolder() + "/zod.bak");
    EXPECT_EQ(run({"--yes"}), cli::exitNoDatabase);
    EXPECT_EQ(err, "请把该津贴更新程序放在U盘工资目录下再运行！\n（在 " + folder.nativeFolder() +
                       " 中没有找到 zod.mdb。）\n");
    EXPECT_EQ(out, "");

    test::writeFileBytes(folder.databasePath(), std::string(4096, 'x'));
    EXPECT_EQ(run({"--yes"}), cli::exitFailed);
    EXPECT_NE(err.find("运行时错误 3031"), std::string::npos) << err;

    EXPECT_EQ(run({"--bogus"}), cli::exitUsage);
    // Two positional arguments are refused, as only one folder is accepted.
    EXPECT_EQ(run({"a", "b"}), cli::exitUsage);
}

// Every executed statement is one line, in order: first the question whether 2010.07 was already
// done, then jtwj rewritten, and from the twenty-third line on the per-person work starting with
// serial 000001. No line holds SAVEPOINT or BEGIN.
TEST_F(CliRun, TheStatementLogHoldsEveryExecutedTextInOrder) {
    std::string logPath = folder.nativeFolder() + "/sql.log";
    ASSERT_EQ(run({"--yes", "--sql-log", logPath}), cli::exitUpdated) << err;
    std::ifstream log(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    // More than 23 lines, so that the twenty-fourth one exists to be checked.
    ASSERT_GT(lines.size(), 23u);
    // First the question whether the file was updated before, then the run.
    EXPECT_EQ(lines[0],
              "select 执行年月 from jtwj where trim(执行年月)='2010.07' and "
              "trim(执行文号)='rize[2011]01z'");
    EXPECT_EQ(lines[1], "delete * from jtwj where 执行年月='2010.07'");
    EXPECT_EQ(lines[2], "Insert into jtwj(执行年月,执行文号) Values ('2010.07','rize[2011]01z')");
    EXPECT_EQ(lines[22], "select * from dab order by 序号");
    EXPECT_EQ(
        lines[23],
        "select * from gzbd where 序号='000001' and 执行年月='2010.07'and 变化原因='津贴补贴'");
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("SAVEPOINT"), std::string::npos);
        EXPECT_EQ(line.find("BEGIN"), std::string::npos);
    }
}

// A dry run leaves the bytes unchanged and writes a preview report named 津贴更新预览-. No backup line
// is printed and no zod.mdb.bak file is made.
TEST_F(CliRun, ADryRunWritesAPreviewAndLeavesTheFileAsItWas) {
    EXPECT_EQ(run({"--yes", "--dry-run"}), cli::exitUpdated) << err;
    EXPECT_TRUE(unchanged());
    EXPECT_NE(out.find("预览完毕，数据库未作任何改动。\n更新明细：" + folder.nativeFolder() +
                       "/津贴更新预览-"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("备份："), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(folder.nativeFolder()))
        EXPECT_EQ(entry.path().filename().string().find("zod.mdb.bak"), std::string::npos);
}

TEST_F(CliRun, AnErrorDuringTheRunIsReportedWithExitTwo) {
    // folder.exec runs the statement directly on the file; the trigger makes every insert into
    // gzbd fail with the given message.
    folder.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON gzbd BEGIN SELECT RAISE(ABORT, '工资变动表只读'); "
        "END");
    // The failed run reports the trigger's message, number 50019 and the path of the report
    // written up to where it stopped.
    EXPECT_EQ(run({"--yes"}), cli::exitFailed);
    EXPECT_NE(err.find("工资变动表只读"), std::string::npos) << err;
    EXPECT_NE(err.find("运行时错误 50019"), std::string::npos) << err;
    EXPECT_NE(err.find("更新明细（写到停止处）：" + folder.nativeFolder()), std::string::npos)
        << err;
}

TEST(CliProgram, InAnEmptyFolderTheProgramSaysWhereToPutIt) {
    test::TempFolder empty;
    // The program's stderr is sent to a file in the empty folder; std::system's status is read
    // with WEXITSTATUS.
    std::string command =
        std::string(TALVO_CLI_PATH) + " --yes " + empty.path().string() + " 2>" + (empty / "err");
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), cli::exitNoDatabase);
    EXPECT_EQ(test::readFileBytes(empty / "err"),
              "请把该津贴更新程序放在U盘工资目录下再运行！\n（在 " + empty.path().string() +
                  " 中没有找到 zod.mdb。）\n");
}

// The portable copy runs from a cache folder, the package's from /usr/lib: their launchers name the
// file the clerk started (or the program as if it lay in the chosen folder), and the program works
// on that folder, not on the folder it runs from.
TEST(CliProgram, ALauncherNamesTheFolderTheProgramWorksOn) {
    test::TempFolder stick;
    sample::writeSample(stick.path().string(), {4, 1});
    // No folder argument is given: the folder comes only from TALVO_PROGRAM_FILE, which names a
    // file inside stick, so the preview must land in stick.
    std::string command = std::string("TALVO_PROGRAM_FILE=") + (stick / "talvo-cli") + " " +
                          TALVO_CLI_PATH + " --dry-run --yes >/dev/null 2>" + (stick / "err");
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), cli::exitUpdated) << test::readFileBytes(stick / "err");
    EXPECT_NE(test::listing(stick.path()).find("津贴更新预览-"), std::string::npos)
        << test::listing(stick.path());
}

// Two runs refused before anything is written. The first fakes too little free space and expects
// exitNoSafeguard; the second damages a page and expects exitFailed with 50011. Each time the
// file's bytes and the folder's listing stay as they were, so neither a backup nor a report
// appears.
TEST_F(CliRun, RunsThatCannotEndWellAreRefusedBeforeTheFirstWrite) {
    std::string names = test::listing(folder.nativeFolder());
    // The probe reports only 1 MiB free for the folder; it is cleared afterwards so the second
    // half sees the real free space.
    folder.probe().availableBytes[folder.nativeFolder()] = 1024 * 1024;
    EXPECT_EQ(run({"--yes"}), cli::exitNoSafeguard) << err;
    EXPECT_NE(err.find("U盘剩余空间不足：本次更新需要约 "), std::string::npos) << err;
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(test::listing(folder.nativeFolder()), names);
    folder.probe().availableBytes.clear();

    // A copy of the SetUp bytes with the single bit 0x20 flipped, 300 bytes before the end.
    std::string damaged = original;
    damaged[damaged.size() - 300] ^= 0x20;  // a page deep in the file
    test::writeFileBytes(folder.databasePath(), damaged);
    EXPECT_EQ(run({"--yes"}), cli::exitFailed) << err;
    EXPECT_NE(err.find("运行时错误 50011：数据库文件已损坏"), std::string::npos) << err;
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), damaged);
    EXPECT_EQ(test::listing(folder.nativeFolder()), names);
}

TEST_F(CliRun, AFolderNameWithSeparatorsBracesAndBlanksReachesTheConnectionWhole) {
    // Semicolon, braces, equals sign and blank all carry meaning inside a connection string;
    // reading DBQ back must give the name unchanged.
    const std::string name = "工资;{甲}=1 2 }}";
    std::filesystem::create_directory(folder.nativeFolder() + "/" + name);
    std::filesystem::copy_file(folder.databasePath(),
                               folder.nativeFolder() + "/" + name + "/zod.mdb");
    ASSERT_EQ(run({"--yes", "--dry-run", folder.nativeFolder() + "/" + name}), cli::exitUpdated)
        << err;
    EXPECT_EQ(ConnectionString(openedWith).value("DBQ"), "D:\\工资\\" + name + "\\zod.MDB");
}

TEST_F(CliRun, AJournalLeftByAnInterruptedWriteIsRolledBackAndSaidSoBeforeTheRun) {
    auto before = test::readPayrollState(folder.databasePath());
    test::leaveInterruptedWrite(folder.databasePath());
    // Unconfirmed without a terminal, yet the heading and the rollback notice are printed and the
    // journal is already rolled back and removed.
    ASSERT_EQ(run({}), cli::exitNotConfirmed) << err;
    EXPECT_EQ(out, heading + journalRolledBackNotice + "\n");
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), before);
    EXPECT_FALSE(std::filesystem::exists(folder.databasePath() + "-journal"));

    ASSERT_EQ(run({"--yes"}), cli::exitUpdated) << err;  // nothing left to say
    // With no journal left, the second run says nothing of a rollback.
    EXPECT_EQ(out.find(journalRolledBackNotice), std::string::npos);
}

// A statement log path that names or reaches any payroll file is refused with exitUsage. This
// covers the database, its journal, the backup and the report, a report name this run might take,
// a path through "..", a name differing only in case, symbolic links, a hard link and a linked
// folder. Every refusal comes before the database is opened and changes no file.
TEST_F(CliRun, AStatementLogIsNeverWrittenOverAPayrollFile) {
    ASSERT_EQ(run({"--yes"}), cli::exitUpdated) << err;
    const std::string f = folder.nativeFolder();
    auto reports = test::reportNames(f);
    ASSERT_EQ(reports.size(), 1u);
    std::string backup;
    // rfind with position 0 is a starts-with test for the backup's name.
    for (const auto& e : std::filesystem::directory_iterator(f))
        if (e.path().filename().string().rfind("zod.mdb.bak-", 0) == 0)
            backup = e.path();
    ASSERT_NE(backup, "");
    test::TempFolder elsewhere;
    std::filesystem::create_symlink(folder.databasePath(), elsewhere / "link-to-database");
    // After a finished run no journal is left, so this link dangles and its refusal cannot rest on
    // the target existing.
    std::filesystem::create_symlink(f + "/zod.mdb-journal", elsewhere / "link-to-journal");
    // A hard link is the same file under another name in another folder.
    std::filesystem::create_hard_link(folder.databasePath(), elsewhere / "hard-link");
    std::filesystem::create_symlink(f, elsewhere / "payroll-folder");

    const std::vector<std::string> payrollFiles = {folder.databasePath(), backup,
                                                   f + "/" + reports.front()};
    std::vector<std::string> bytesBefore;
    for (const auto& file : payrollFiles)
        bytesBefore.push_back(test::readFileBytes(file));
    const std::string listingBefore = test::listing(f);

    for (const std::string& logPath : {
             folder.databasePath(),
             f + "/zod.mdb-journal",
             backup,
             f + "/" + reports.front(),
             f + "/津贴更新明细-20991231-235959.xlsx",  // the name a report of this run may take
             f + "/../工资/./zod.mdb",
             f + "/ZOD.MDB-JOURNAL",
             elsewhere / "link-to-database",
             elsewhere / "link-to-journal",
             elsewhere / "hard-link",
             elsewhere / "payroll-folder/zod.mdb-journal",
         }) {
        EXPECT_EQ(run({"--yes", "--sql-log", logPath}), cli::exitUsage) << logPath;
        EXPECT_NE(err.find("语句日志不能写到"), std::string::npos) << logPath << ": " << err;
        EXPECT_EQ(out, "") << logPath;  // refused before the database was opened
        for (size_t i = 0; i < payrollFiles.size(); ++i)
            EXPECT_EQ(test::readFileBytes(payrollFiles[i]), bytesBefore[i]) << logPath;
        EXPECT_EQ(test::listing(f), listingBefore) << logPath;
    }
}

TEST_F(CliRun, AStatementLogThatExistsIsWrittenAfresh) {
    std::string logPath = folder.nativeFolder() + "/sql.log";
    // 1 << 20 bytes of 'x'; the run must replace them, not write after them.
    test::writeFileBytes(logPath, std::string(1 << 20, 'x'));
    ASSERT_EQ(run({"--yes", "--dry-run", "--sql-log", logPath}), cli::exitUpdated) << err;
    std::string log = test::readFileBytes(logPath);
    // The log begins with the first statement and holds no 'x' at all.
    EXPECT_EQ(log.rfind("select 执行年月 from jtwj", 0), 0u) << log.substr(0, 80);
    EXPECT_EQ(log.find('x'), std::string::npos);
}

// talvo-cli on a sample of `persons` in a folder of its own, its statement log read through a
// pipe: each line comes as the program executes it.
class CliProcess : public ::testing::Test {
  protected:
    // 200 persons give a run long enough to be stopped partway; the FIFO carries the statement log
    // from child to parent.
    void SetUp() override {
        sample::writeSample(folder.path(), {200, 7});
        original = test::readFileBytes(database());
        ASSERT_EQ(mkfifo((folder / "log.fifo").c_str(), 0600), 0);
    }
    std::string database() const { return folder / "zod.mdb"; }

    // Starts the program; signal `sig` goes to it once the log shows person `key`. Its status.
    int runSignalledAt(const std::string& key, int sig) {
        // The child sends stderr and stdout to files and becomes the program, logging to the FIFO;
        // _exit(127) is reached only if execl fails.
        pid_t child = fork();
        if (child == 0) {
            int err = ::open((folder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int out = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            dup2(out, 1);
            execl(TALVO_CLI_PATH, TALVO_CLI_PATH, "--yes", "--sql-log",
                  (folder / "log.fifo").c_str(), folder.path().c_str(), nullptr);
            _exit(127);
        }
        // Opening a FIFO for reading blocks until the child opens it for writing, so parent and
        // child meet here.
        std::FILE* log = std::fopen((folder / "log.fifo").c_str(), "r");
        // A small pipe: the program cannot run far ahead of what has been read.
        fcntl(fileno(log), F_SETPIPE_SZ, 4096);
        bool signalled = false;
        char line[4096];
        // Reads until end of file, which comes once the child closes its end; the signal is sent
        // only once, at the first line naming person key.
        while (std::fgets(line, sizeof line, log)) {
            if (!signalled && std::string(line).find("序号='" + key + "'") != std::string::npos) {
                kill(child, sig);
                signalled = true;
            }
        }
        std::fclose(log);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(signalled);
        // A child killed by a signal gives 128 plus the signal number, the way shells report it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    test::TempFolder folder;
    std::string original;
};

TEST_F(CliProcess, ASignalInTheMiddleRollsBackTheWholeRunAndSaysSo) {
    // Each of SIGINT, SIGTERM and SIGHUP, sent at person 000020, must cancel the run. The
    // database's bytes stay identical, no journal is left, out never says 完毕, and exactly one
    // report appears, not marked 未完成, with the cancellation as its outcome.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // Reports of the previous signal's run are removed so that each run leaves exactly one.
        for (const auto& name : test::reportNames(folder.path()))
            std::filesystem::remove(folder / name);
        EXPECT_EQ(runSignalledAt("000020", sig), cli::exitCancelled) << sig;
        std::string err = test::readFileBytes(folder / "err");
        EXPECT_EQ(err.rfind("已取消，本次更新未作任何改动。\n更新明细：" + folder.path().string() +
                                "/津贴更新明细-",
                            0),
                  0u)
            << err;
        EXPECT_EQ(test::readFileBytes(database()), original) << sig;
        EXPECT_FALSE(std::filesystem::exists(database() + "-journal")) << sig;
        EXPECT_EQ(test::readFileBytes(folder / "out").find("完毕"), std::string::npos) << sig;

        auto reports = test::reportNames(folder.path());
        ASSERT_EQ(reports.size(), 1u) << sig;
        EXPECT_EQ(reports.front().find("未完成"), std::string::npos) << reports.front();
        auto report = test::readReport(folder / reports.front());
        EXPECT_EQ(report.outcome, std::vector<std::string>{"已取消，本次更新未作任何改动。"});
        // Stopped in the middle: some persons were done (and undone), not all.
        long persons = static_cast<long>(report.persons.size());
        // The signal goes out when person 000020, the twentieth, shows in the log, so at least 19
        // persons were done before it.
        EXPECT_GE(persons, 19) << sig;
        EXPECT_LT(persons, 200) << sig;
    }
}

// Help and version end with exitUpdated; an unknown option is named on err with a pointer to
// --help, and nothing is written.
TEST_F(CliRun, HelpVersionAndAnUnknownOptionNamed) {
    for (const char* help : {"--help", "-h"}) {
        EXPECT_EQ(run({help}), cli::exitUpdated) << help;
        EXPECT_EQ(out, cli::usageText()) << help;
        EXPECT_NE(out.find("--restore [--from 备份文件]"), std::string::npos);
        EXPECT_EQ(err, "");
    }
    for (const char* version : {"--version", "-V"}) {
        EXPECT_EQ(run({version}), cli::exitUpdated) << version;
        EXPECT_EQ(out, "talvo-cli 1.0\n") << version;
    }
    EXPECT_EQ(run({"--yes", "--frobnicate"}), cli::exitUsage);
    EXPECT_EQ(err, "talvo-cli：未知的选项：--frobnicate\n用 talvo-cli --help 查看用法。\n");
    EXPECT_EQ(out, "");
    EXPECT_TRUE(unchanged());
}

// The question names the file and the persons; a preview asks nothing; a file updated before
// is said to be so, and the question is whether to update it again.
TEST_F(CliRun, TheQuestionNamesTheFileAndThePersonsAndAPreviewAsksNothing) {
    // The question names the database path and its 12 persons; a dry run on a terminal asks
    // nothing and still completes.
    EXPECT_EQ(run({}, true, "n\n"), cli::exitNotConfirmed);
    EXPECT_NE(out.find("将更新 " + folder.databasePath() + " 中 12 位人员的津贴。确认开始更新吗？"),
              std::string::npos)
        << out;
    EXPECT_TRUE(unchanged());

    EXPECT_EQ(run({"--dry-run"}, true, ""), cli::exitUpdated) << err;
    EXPECT_EQ(out.find("输入 y"), std::string::npos) << out;
    EXPECT_NE(out.find("预览完毕"), std::string::npos) << out;
    EXPECT_TRUE(unchanged());

    ASSERT_EQ(run({"--yes"}), cli::exitUpdated) << err;
    EXPECT_EQ(out.find("已经更新过"), std::string::npos) << out;
    std::string updatedOnce = test::readFileBytes(folder.databasePath());

    // An empty line counts as no. Once updated, the file is said to be so and the question becomes
    // whether to update it again.
    EXPECT_EQ(run({}, true, "\n"), cli::exitNotConfirmed);
    EXPECT_NE(out.find("该文件的津贴标准已经更新过。\n"), std::string::npos) << out;
    EXPECT_NE(out.find("12 位人员的津贴。该文件的津贴标准已经更新过，是否再次更新？输入 y"),
              std::string::npos)
        << out;
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), updatedOnce);

    ASSERT_EQ(run({"--yes"}), cli::exitUpdated) << err;
    EXPECT_NE(out.find("该文件的津贴标准已经更新过。\n"), std::string::npos) << out;
    // A second update of the same file finds nothing to add or correct.
    EXPECT_NE(out.find("新增记录 0 条，更正记录 0 条"), std::string::npos) << out;
}

// On a narrow terminal every redraw of the live line fits its width, Chinese counting double.
TEST_F(CliRun, TheLiveLineFitsANarrowTerminal) {
    // 300 persons on 40 columns: each redraw must measure at most 39 display columns, Chinese
    // characters counting two, and must still show the /300 count.
    std::filesystem::remove(folder.databasePath());
    sample::writeSample(folder.nativeFolder(), {300, 6});
    char* outText = nullptr;
    size_t outSize = 0;
    std::string in = "y\n";
    cli::Terminal t;
    t.out = open_memstream(&outText, &outSize);
    t.err = std::tmpfile();
    t.in = fmemopen(in.data(), in.size() + 1, "r");
    t.interactive = t.live = true;
    t.columns = 40;
    EXPECT_EQ(cli::runCli({}, t), cli::exitUpdated);
    std::fclose(t.out);
    std::fclose(t.err);
    std::fclose(t.in);
    std::string written(outText, outSize);
    std::free(outText);
    ModMainpub::connection.reset();

    int redraws = 0;
    for (size_t at = written.find("\r\033[K"); at != std::string::npos;
         at = written.find("\r\033[K", at + 1)) {
        // Skips the four bytes of "\r\033[K".
        size_t begin = at + 4;
        // If the output ends mid-line, end is npos and substr takes the rest.
        size_t end = written.find_first_of("\r\n", begin);
        std::string line = written.substr(begin, end - begin);
        EXPECT_LE(cli::displayWidth(line), 39) << line;
        EXPECT_NE(line.find("/300 人"), std::string::npos) << line;
        ++redraws;
    }
    EXPECT_GT(redraws, 0);
}

// Restore from the terminal: the newest backup or a named one, after a question unless --yes;
// a damaged backup is refused with the file left as it was.
TEST_F(CliRun, RestorePutsTheBackupBack) {
    // An update first, so that a backup exists and holds the SetUp bytes.
    ASSERT_EQ(run({"--yes"}), cli::exitUpdated) << err;
    std::string backup = update::newestBackup(folder.databasePath());
    ASSERT_NE(backup, "");
    EXPECT_EQ(test::readFileBytes(backup), original);
    auto updatedState = test::readPayrollState(folder.databasePath());

    // Without --yes and without a terminal the restore does not proceed.
    EXPECT_EQ(run({"--restore"}), cli::exitNotConfirmed);  // no terminal to ask
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), updatedState);
    EXPECT_EQ(run({"--restore"}, true, "n\n"), cli::exitNotConfirmed);
    // The question names the backup's time, its persons, and that the standard is not in it.
    std::string stamp = backup.substr(backup.find(".bak-") + 5, 15);
    std::string time = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) +
                       " " + stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" +
                       stamp.substr(13, 2);
    EXPECT_NE(out.find("将用" + time + " 的备份 " + backup +
                       "（12 人，其中津贴标准尚未更新）恢复 " + folder.databasePath()),
              std::string::npos)
        << out;

    std::string damaged = folder.nativeFolder() + "/damaged.bak";
    std::string bytes = original;
    // 0x11 flips two bits in the middle of a copy of the original bytes; restoring from it is
    // refused and the database is left alone.
    bytes[bytes.size() / 2] ^= 0x11;
    test::writeFileBytes(damaged, bytes);
    EXPECT_EQ(run({"--restore", "--yes", "--from", damaged}), cli::exitFailed);
    EXPECT_NE(err.find("备份文件已损坏"), std::string::npos) << err;
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), updatedState);

    // A confirmed restore brings back the backup's state and keeps the contents it replaced as a
    // new, newest backup.
    EXPECT_EQ(run({"--restore"}, true, "y\n"), cli::exitUpdated) << err;
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), test::readPayrollState(backup));
    EXPECT_NE(out.find("恢复前的内容另存为："), std::string::npos) << out;
    std::string kept = update::newestBackup(folder.databasePath());
    EXPECT_NE(kept, backup);
    EXPECT_EQ(test::readPayrollState(kept), updatedState);
}

// talvo-cli 工资 | tee log: what was printed stands before the question (asked on the
// terminal), and the live progress is drawn on standard error, out of the log.
TEST_F(CliRun, InAPipeTheNoticesComeBeforeTheQuestionAndTheProgressGoesToTheTerminal) {
    // Records how much of out had been written at the moment the question is written to t.ask.
    struct Asked {
        size_t* outSize;
        size_t outWhenAsked = 0;
    };
    char* outText = nullptr;
    size_t outSize = 0;
    char* errText = nullptr;
    size_t errSize = 0;
    Asked asked{&outSize};
    // A cookie stream whose write only records the size and swallows the text of the question.
    cookie_io_functions_t onQuestion{};
    onQuestion.write = [](void* cookie, const char*, size_t size) -> ssize_t {
        auto* a = static_cast<Asked*>(cookie);
        a->outWhenAsked = *a->outSize;  // what had reached the pipe by then
        return static_cast<ssize_t>(size);
    };
    std::string in = "y\n";
    cli::Terminal t;
    t.out = open_memstream(&outText, &outSize);
    // With 64 KiB of full buffering, the heading reaches the buffer before the question only if
    // the program flushes out before asking.
    std::setvbuf(t.out, nullptr, _IOFBF, 1 << 16);  // a pipe's full buffering
    t.err = open_memstream(&errText, &errSize);
    t.ask = fopencookie(&asked, "w", onQuestion);
    // Unbuffered, so the cookie's write runs the moment the question is written.
    std::setvbuf(t.ask, nullptr, _IONBF, 0);
    t.in = fmemopen(in.data(), in.size() + 1, "r");
    t.interactive = t.live = true;
    // Progress drawn on err keeps out free of "\r\033[K" redraws, as a log written through tee
    // would be.
    t.progress = t.err;
    t.columns = 100;
    EXPECT_EQ(cli::runCli({}, t), cli::exitUpdated);
    for (std::FILE* f : {t.out, t.err, t.ask, t.in})
        std::fclose(f);
    std::string written(outText, outSize), progress(errText, errSize);
    std::free(outText);
    std::free(errText);
    ModMainpub::connection.reset();

    EXPECT_GE(asked.outWhenAsked, heading.size());
    EXPECT_EQ(written.rfind(heading, 0), 0u) << written;
    EXPECT_EQ(written.find("\r\033[K"), std::string::npos) << written;
    EXPECT_NE(written.find("津贴更新完毕，请检查！\n"), std::string::npos) << written;
    EXPECT_NE(progress.find("\r\033[K"), std::string::npos) << progress;
    EXPECT_NE(progress.find("12/12 人"), std::string::npos) << progress;
}

// The database was updated, but its report could not be put under its final name (every name
// it could take is taken): status 5, and the report's provisional name says so.
TEST_F(CliRun, AnUpdateWhoseReportCannotBeCompletedEndsWithFive) {
    // Every report name is taken; the update still happens but ends with exitReportIncomplete. err
    // gives the reason, then the provisional file's path, which holds 未完成.
    test::takeEveryReportName(folder.nativeFolder());
    EXPECT_EQ(run({"--yes"}), cli::exitReportIncomplete) << err;
    EXPECT_TRUE(updated());
    // Why, then where: the provisional file under its own name.
    EXPECT_NE(err.find("警告：更新明细未能写完整（"), std::string::npos) << err;
    EXPECT_NE(err.find("）：" + folder.nativeFolder() + "/津贴更新明细-"), std::string::npos)
        << err;
    EXPECT_NE(err.find("未完成"), std::string::npos) << err;
}

// A signal that cancelled one run is not held against the next: each run's cancel starts
// clear.
TEST_F(CliRun, ACancelledRunDoesNotCancelTheNext) {
    // The terminal's output raises the signal once the run says it has begun, as a clerk's
    // Ctrl-C would come while the run is going.
    cookie_io_functions_t interrupting{};
    // Raises SIGINT during the write that carries the phase caption; out is unbuffered so the
    // caption reaches this write as soon as it is printed.
    interrupting.write = [](void*, const char* data, size_t size) -> ssize_t {
        if (std::string_view(data, size).find("正在更新津贴标准") != std::string_view::npos)
            raise(SIGINT);
        return static_cast<ssize_t>(size);
    };
    cli::Terminal t;
    t.out = fopencookie(nullptr, "w", interrupting);
    std::setvbuf(t.out, nullptr, _IONBF, 0);
    t.err = std::tmpfile();
    // The interrupted run is cancelled and leaves the file unchanged; the run after it, with a
    // fresh terminal, must update normally.
    EXPECT_EQ(cli::runCli({"--yes"}, t), cli::exitCancelled);
    std::fclose(t.out);
    std::fclose(t.err);
    ModMainpub::connection.reset();
    EXPECT_TRUE(unchanged());

    EXPECT_EQ(run({"--yes"}), cli::exitUpdated) << err;
    EXPECT_TRUE(updated());
}
