#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <thread>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/ReportReading.h"
#include "tests/support/TempFolder.h"
#include "update/ChangeReport.h"
#include "update/UpdateRun.h"

using namespace talvo;
using namespace talvo::update;

namespace {

constexpr std::time_t now = 1781000000;

// The process's threads, counted through a folder opened once: counting takes no descriptor.
class Threads {
  public:
    Threads() : tasks_(::opendir("/proc/self/task")) {}
    ~Threads() { ::closedir(tasks_); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

    long running() {
        ::rewinddir(tasks_);
        long count = 0;
        while (const dirent* entry = ::readdir(tasks_))
            count += entry->d_name[0] != '.';
        return count;
    }
    // Returns once the threads started since `before` have ended.
    void waitUntil(long before) {
        while (running() > before)
            std::this_thread::yield();
    }

  private:
    DIR* tasks_;
};

const RunOutcome finished{RunOutcome::Ending::Finished, "",
                          std::string(finishedStatus) + "全部 1 位人员的更新已保存。"};

PersonOutcome onePerson() {
    PersonOutcome person;
    person.key = "000001";
    person.name = "甲";
    return person;
}

}  // namespace

// The report is packed beside the commit for the outcome a successful commit gives. When the
// run ends otherwise, or is never told to have ended, and the report cannot be written again,
// the provisional file the clerk is pointed to must not say that the run was saved.
TEST(ChangeReport, APackingForACommitThatDidNotComeIsNotLeftBehind) {
    const RunOutcome stopped{RunOutcome::Ending::Stopped, "运行时错误 50013：磁盘已满",
                             "更新在提交时停止。本次更新的内容均未保存。"};
    for (bool toldHowItEnded : {true, false}) {
        test::TempFolder folder;
        std::string path;
        Threads threads;
        long before = threads.running();
        {
            ChangeReport report(folder.path().string(), false, now);
            report.open("");
            path = report.path();
            report.personDone(onePerson());
            report.runEnding(finished);
            // The worker has packed the report and ended: only the writing again is refused.
            threads.waitUntil(before);
            test::FileSizeLimit full(1024);  // too little for a report
            if (toldHowItEnded) {
                report.runEnded(stopped);
                EXPECT_FALSE(report.complete());
                EXPECT_EQ(report.path(), path);
            }
        }
        ASSERT_NE(path.find(incompleteSuffix), std::string::npos) << path;
        if (!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0)
            continue;
        test::Rows outcome;
        try {
            outcome = test::outcomeOf(path);
        } catch (const std::exception&) {
            continue;  // cut off by the full medium: it says nothing
        }
        for (const std::string& line : outcome)
            EXPECT_NE(line.rfind(finishedStatus, 0), 0u) << toldHowItEnded << ": " << line;
    }
}

// Packed beside the commit, the report competes with the commit's journal for room. When the
// packing failed and the commit came, the report is written again from the kept rows once the
// commit has ended, and published.
TEST(ChangeReport, APackingThatFailedIsWrittenAgainOnceTheCommitHasEnded) {
    test::TempFolder folder;
    ChangeReport report(folder.path().string(), false, now);
    report.open("");
    report.personDone(onePerson());
    {
        Threads threads;
        long withWorker = threads.running();
        test::FileSizeLimit full(1024);  // too little for a report
        report.runEnding(finished);
        threads.waitUntil(withWorker - 1);  // the worker tried to pack the report and ended
    }
    report.runEnded(finished);
    ASSERT_TRUE(report.complete()) << report.path();
    test::Report written = test::readReport(report.path());
    EXPECT_EQ(written.outcome, test::Rows{finished.saved});
    ASSERT_EQ(written.persons.size(), 1u);
    EXPECT_EQ(written.persons[0][0], "000001");
}
