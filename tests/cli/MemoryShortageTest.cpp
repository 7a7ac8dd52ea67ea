#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "db/ModMainpub.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tools/SampleGenerator.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// The address space this process has mapped already, in bytes.
size_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

struct Outcome {
    bool exited = false;
    int status = -1;  // the exit status, or the signal that ended it
    std::string said;
};

// talvo-cli's run in a child process whose address space may grow by `room` bytes at most,
// as `ulimit -v` leaves it. The child is ended by an alarm should it hang.
Outcome runWithin(size_t room, const std::vector<std::string>& args, const std::string& saidPath) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(120);
        // Memory the tests before this one freed stays mapped for reuse: given back first, so
        // that the room is the same whichever tests ran in this process before.
        ::malloc_trim(0);
        const size_t limit = mappedBytes() + room;
        rlimit r{limit, limit};
        ::setrlimit(RLIMIT_AS, &r);
        int said = ::open(saidPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        cli::Terminal t;
        t.out = ::fdopen(::dup(said), "w");
        t.err = ::fdopen(::dup(said), "w");
        t.in = std::fopen("/dev/null", "r");
        int status = t.out && t.err && t.in ? cli::runCli(args, t) : 99;
        std::fflush(nullptr);
        ::_exit(status);
    }
    int waited = 0;
    ::waitpid(child, &waited, 0);
    Outcome outcome;
    outcome.exited = WIFEXITED(waited);
    outcome.status = outcome.exited ? WEXITSTATUS(waited) : WTERMSIG(waited);
    outcome.said = test::readFileBytes(saidPath);
    return outcome;
}

}  // namespace

// Memory runs out at one point or another of a real run and of a preview: the limits go from
// far too little to enough, in steps that stop the run wherever it next needs more (starting
// reading the persons, writing the workbook). Nothing crashes, the words say a shortage of
// memory (never a damaged file or a restore), and the file holds the run whole or not at all.
TEST(MemoryShortage, ARunOrPreviewOutOfMemoryEndsWithPlainTrueWords) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space: a limit on it "
                    "stops the process before the run begins";
#endif
    PayrollFolder folder(false);
    std::filesystem::remove(folder.databasePath());
    sample::writeSample(folder.nativeFolder(), {600, 11});
    const std::string original = test::readFileBytes(folder.databasePath());
    const auto before = test::readPayrollState(folder.databasePath());
    test::TempFolder scratch;
    const std::string saidPath = scratch / "said";

    int completed = 0, stopped = 0;
    for (bool dryRun : {true, false}) {
        for (size_t kib : {256, 512, 768, 1024, 1536, 2048, 3072, 16384}) {
            const std::string context =
                std::string(dryRun ? "preview" : "run") + " within " + std::to_string(kib) + " KiB";
            std::vector<std::string> args = {dryRun ? "--dry-run" : "--yes", folder.nativeFolder()};
            Outcome o = runWithin(kib << 10, args, saidPath);
            const auto after = test::readPayrollState(folder.databasePath());
            const bool unchanged = after == before;
            if (!o.exited) {
                ADD_FAILURE() << context << ": ended by signal " << o.status << "\n" << o.said;
            } else if (o.status == cli::exitReportIncomplete) {
                ++completed;  // saved (a preview: run through), and the report's shortfall said
                EXPECT_EQ(unchanged, dryRun) << context;
                EXPECT_NE(o.said.find("更新明细未能写完整"), std::string::npos) << context;
            } else if (o.status == cli::exitUpdated) {
                ++completed;
                if (dryRun) {
                    EXPECT_TRUE(test::readFileBytes(folder.databasePath()) == original) << context;
                } else {
                    EXPECT_FALSE(unchanged) << context;
                }
            } else {
                ++stopped;
                EXPECT_NE(o.said.find("内存不足"), std::string::npos) << context << "\n" << o.said;
                EXPECT_EQ(o.said.find("已损坏"), std::string::npos) << context << "\n" << o.said;
                EXPECT_EQ(o.said.find("备份（zod.mdb.bak-…）恢复"), std::string::npos)
                    << context << "\n"
                    << o.said;
                if (o.said.find("未作任何改动") != std::string::npos) {
                    EXPECT_TRUE(unchanged) << context << "\n" << o.said;
                }
            }
            // The next limit starts from the sample as it was, alone in its folder.
            for (const auto& entry : std::filesystem::directory_iterator(folder.nativeFolder()))
                if (entry.path().filename() != "zod.mdb" && entry.is_regular_file())
                    std::filesystem::remove(entry.path());
            test::writeFileBytes(folder.databasePath(), original);
        }
    }
    EXPECT_GT(stopped, 0) << "no limit was tight enough to stop a run";
    EXPECT_GT(completed, 0) << "no limit was loose enough for a run";
}
