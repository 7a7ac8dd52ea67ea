#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <thread>

#include "tests/support/ReportReading.h"
#include "tests/support/TempFolder.h"
#include "update/ChangeReport.h"
#include "update/UpdateRun.h"

using namespace talvo;
using namespace talvo::update;

namespace {

constexpr std::time_t now = 1781000000;

long threadsRunning() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
}

// While it lives, no file can be opened or created (EMFILE): every descriptor below the limit
// is taken. Files are still truncated and removed by name.
class NoFreeDescriptor {
  public:
    NoFreeDescriptor() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        rlimit limit{static_cast<rlim_t>(lowestFree), saved_.rlim_max};
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved_); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

  private:
    rlimit saved_{};
};

}  // namespace

// The report is packed beside the commit for the outcome a successful commit gives. When the
// run ends otherwise, or is never told to have ended, and the report cannot be written again,
// the provisional file the clerk is pointed to must not say that the run was saved.
TEST(ChangeReport, APackingForACommitThatDidNotComeIsNotLeftBehind) {
    PersonOutcome person;
    person.key = "000001";
    person.name = "甲";
    const RunOutcome finished{RunOutcome::Ending::Finished, "",
                              std::string(finishedStatus) + "全部 1 位人员的更新已保存。"};
    const RunOutcome stopped{RunOutcome::Ending::Stopped, "运行时错误 50013：磁盘已满",
                             "更新在提交时停止。本次更新的内容均未保存。"};
    for (bool toldHowItEnded : {true, false}) {
        test::TempFolder folder;
        std::string path;
        long threadsBefore = threadsRunning();
        {
            ChangeReport report(folder.path().string(), false, now);
            report.open("");
            path = report.path();
            report.personDone(person);
            report.runEnding(finished);
            // The worker has packed the report and ended: only the writing again is refused.
            while (threadsRunning() > threadsBefore)
                std::this_thread::yield();
            NoFreeDescriptor noFile;
            if (toldHowItEnded) {
                report.runEnded(stopped);
                EXPECT_FALSE(report.complete());
                EXPECT_EQ(report.path(), path);
            }
        }
        ASSERT_NE(path.find(incompleteSuffix), std::string::npos) << path;
        if (!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0)
            continue;
        for (const std::string& line : test::outcomeOf(path))
            EXPECT_NE(line.rfind(finishedStatus, 0), 0u) << toldHowItEnded << ": " << line;
    }
}
