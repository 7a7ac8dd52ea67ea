#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/CliApp.h"
#include "db/ModMainpub.h"
#include "platform/ConnectionString.h"
#include "tests/support/PayrollFolder.h"
#include "tools/SampleGenerator.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// talvo-cli run in-process on a sample payroll folder, its output captured.
class CliRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {12, 5});
        original = test::readFileBytes(folder.databasePath());
    }
    void TearDown() override { ModMainpub::connection.reset(); }

    int run(std::vector<std::string> args, bool interactive = false,
            const std::string& input = "") {
        char *outText = nullptr, *errText = nullptr;
        size_t outSize = 0, errSize = 0;
        std::string in = input;
        cli::Terminal t;
        t.out = open_memstream(&outText, &outSize);
        t.err = open_memstream(&errText, &errSize);
        t.in = fmemopen(in.data(), in.size() + 1, "r");
        t.interactive = interactive;
        int status = cli::runCli(args, t);
        openedWith = ModMainpub::connection ? ModMainpub::connection->ConnectionString : "";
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
    bool unchanged() const { return test::readFileBytes(folder.databasePath()) == original; }
    bool updated() const {
        return folder.value("select count(*) from jtbt where 执行年月='2010.07'") == "19";
    }

    PayrollFolder folder{false};
    std::string original, out, err;
    std::string openedWith;  // the connection string of the last run
};

const std::string heading =
    "澄岚市机关单位津贴更新专用\n"
    "    "
    "本程序只适用于澄岚市机关人员的津贴更新，其它地区其它单位请不要使用，以免造成工资额发生变化！\n"
    "    2010年7月执行的rize[2011]01z文,请核对是否是执行单位\n";

}  // namespace

TEST_F(CliRun, WithYesAndNoTerminalItRunsAndPrintsThePhaseLinesOnly) {
    EXPECT_EQ(run({"--yes"}), cli::exitUpdated) << err;
    std::string phases = heading + "正在更新津贴标准.......\n津贴更新完毕，请检查！\n";
    ASSERT_EQ(out.substr(0, phases.size()), phases);
    std::string summary = out.substr(phases.size());
    EXPECT_NE(summary.find("备份：" + folder.databasePath() + ".bak-"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("更新明细：" + folder.nativeFolder() + "/津贴更新明细-"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("处理人员 12 人"), std::string::npos) << summary;
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 3) << summary;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(updated());
}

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

TEST_F(CliRun, WithoutConfirmationNothingIsWritten) {
    EXPECT_EQ(run({}), cli::exitNotConfirmed);
    EXPECT_NE(err.find("--yes"), std::string::npos) << err;
    EXPECT_TRUE(unchanged());

    EXPECT_EQ(run({}, true, "n\n"), cli::exitNotConfirmed);
    EXPECT_TRUE(unchanged());

    EXPECT_EQ(run({}, true, ""), cli::exitNotConfirmed);
    EXPECT_TRUE(unchanged());
}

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

TEST_F(CliRun, MissingDatabaseBadDatabaseAndBadArguments) {
    std::filesystem::rename(folder.databasePath(), folder.nativeFolder() + "/zod.bak");
    EXPECT_EQ(run({"--yes"}), cli::exitNoDatabase);
    EXPECT_EQ(err, "请把该津贴更新程序放在U盘工资目录下再运行！\n");
    EXPECT_EQ(out, "");

    test::writeFileBytes(folder.databasePath(), std::string(4096, 'x'));
    EXPECT_EQ(run({"--yes"}), cli::exitFailed);
    EXPECT_NE(err.find("运行时错误 3031"), std::string::npos) << err;

    EXPECT_EQ(run({"--bogus"}), cli::exitUsage);
    EXPECT_EQ(run({"a", "b"}), cli::exitUsage);
}

TEST_F(CliRun, TheStatementLogHoldsEveryExecutedTextInOrder) {
    std::string logPath = folder.nativeFolder() + "/sql.log";
    ASSERT_EQ(run({"--yes", "--sql-log", logPath}), cli::exitUpdated) << err;
    std::ifstream log(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    ASSERT_GT(lines.size(), 22u);
    EXPECT_EQ(lines[0], "delete * from jtwj where 执行年月='2010.07'");
    EXPECT_EQ(lines[1], "Insert into jtwj(执行年月,执行文号) Values ('2010.07','rize[2011]01z')");
    EXPECT_EQ(lines[21], "select * from dab order by 序号");
    EXPECT_EQ(
        lines[22],
        "select * from gzbd where 序号='000001' and 执行年月='2010.07'and 变化原因='津贴补贴'");
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("SAVEPOINT"), std::string::npos);
        EXPECT_EQ(line.find("BEGIN"), std::string::npos);
    }
}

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
    folder.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON gzbd BEGIN SELECT RAISE(ABORT, '工资变动表只读'); "
        "END");
    EXPECT_EQ(run({"--yes"}), cli::exitFailed);
    EXPECT_NE(err.find("工资变动表只读"), std::string::npos) << err;
    EXPECT_NE(err.find("运行时错误 50019"), std::string::npos) << err;
    EXPECT_NE(err.find("更新明细（写到停止处）：" + folder.nativeFolder()), std::string::npos)
        << err;
}

TEST(CliProgram, InAnEmptyFolderTheProgramSaysWhereToPutIt) {
    test::TempFolder empty;
    std::string command =
        std::string(TALVO_CLI_PATH) + " --yes " + empty.path().string() + " 2>" + (empty / "err");
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), cli::exitNoDatabase);
    EXPECT_EQ(test::readFileBytes(empty / "err"), "请把该津贴更新程序放在U盘工资目录下再运行！\n");
}

TEST_F(CliRun, RunsThatCannotEndWellAreRefusedBeforeTheFirstWrite) {
    std::string names = test::listing(folder.nativeFolder());
    folder.probe().availableBytes[folder.nativeFolder()] = 1024 * 1024;
    EXPECT_EQ(run({"--yes"}), cli::exitNoSafeguard) << err;
    EXPECT_NE(err.find("U盘剩余空间不足：本次更新需要约 "), std::string::npos) << err;
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(test::listing(folder.nativeFolder()), names);
    folder.probe().availableBytes.clear();

    std::string damaged = original;
    damaged[damaged.size() - 300] ^= 0x20;  // a page deep in the file
    test::writeFileBytes(folder.databasePath(), damaged);
    EXPECT_EQ(run({"--yes"}), cli::exitFailed) << err;
    EXPECT_NE(err.find("运行时错误 50011：数据库文件已损坏"), std::string::npos) << err;
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), damaged);
    EXPECT_EQ(test::listing(folder.nativeFolder()), names);
}

TEST_F(CliRun, AFolderNameWithSeparatorsBracesAndBlanksReachesTheConnectionWhole) {
    const std::string name = "工资;{甲}=1 2 }}";
    std::filesystem::create_directory(folder.nativeFolder() + "/" + name);
    std::filesystem::copy_file(folder.databasePath(),
                               folder.nativeFolder() + "/" + name + "/zod.mdb");
    ASSERT_EQ(run({"--yes", "--dry-run", folder.nativeFolder() + "/" + name}), cli::exitUpdated)
        << err;
    EXPECT_EQ(ConnectionString(openedWith).value("DBQ"), "D:\\工资\\" + name + "\\zod.MDB");
}
