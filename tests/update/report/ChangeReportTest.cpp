/*
 * Checks how ChangeReport names its file and what it does when writing fails. The suffix is chosen
 * from the run's ending, what the run kept and whether it was a preview. A report whose write
 * fails under a small file-size limit keeps its provisional name, gives a failure text and is the
 * only report file left in the folder. The second test creates the report before the run, passes
 * it to runUpdate as the observer, and then writes it through the same open connection.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ReportReading.h"
#include "tools/SampleGenerator.h"
#include "update/safeguard/Backup.h"
#include "update/report/ChangeReport.h"
#include "update/UpdateRun.h"

using namespace talvo;
using namespace talvo::update;

namespace {

// Fixed run time, so fileTimestamp(now) gives the same name in the expectation as in the code
// under test.
constexpr std::time_t now = 1781000000;

}  // namespace

// The final name says what the run kept: a folder of reports tells saved runs from unsaved
// ones.
TEST(ChangeReport, TheFinalNameSaysWhatTheRunKept) {
    using Ending = RunOutcome::Ending;
    using Kept = RunOutcome::Kept;
    // Each case is one run outcome. A finished run that kept everything gets no suffix. A preview
    // never claims to have saved anything: a stopped preview is marked stopped rather than
    // unsaved.
    const struct {
        Ending ending;
        Kept kept;
        bool preview;
        const char* suffix;
    } cases[] = {
        {Ending::Finished, Kept::Everything, false, ""},
        {Ending::Stopped, Kept::Part, false, "-部分保存"},
        {Ending::Stopped, Kept::Nothing, false, "-未保存"},
        {Ending::Cancelled, Kept::Nothing, false, "-已取消"},
        {Ending::Finished, Kept::Nothing, true, ""},
        {Ending::Stopped, Kept::Nothing, true, "-已停止"},
        {Ending::Cancelled, Kept::Nothing, true, "-已取消"},
    };
    for (const auto& c : cases) {
        RunOutcome outcome{c.ending, c.kept, "", ""};
        EXPECT_EQ(ChangeReport::suffixFor(outcome, c.preview), c.suffix) << c.suffix;
    }
    EXPECT_EQ(ChangeReport::pathFor("/p", false, now, "-未保存"),
              "/p/津贴更新明细-" + fileTimestamp(now) + "-未保存.xlsx");
}

// A report that cannot be written whole keeps its provisional name and says why.
TEST(ChangeReport, AReportThatCannotBeWrittenStaysProvisionalAndSaysWhy) {
    test::PayrollFolder folder(false);
    sample::writeSample(folder.nativeFolder(), {.persons = 300, .seed = 5});
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    ChangeReport report(folder.nativeFolder(), false, now);
    report.create();
    const std::string provisional = report.path();
    // The path carries incompleteSuffix until a write completes, so a file left behind by an
    // interrupted run admits that it is not whole.
    EXPECT_NE(provisional.find(incompleteSuffix), std::string::npos);
    test::RecordingView view;
    RunOptions options;
    options.observer = &report;
    runUpdate(connection, view, options);
    {
        // The limit is in force only inside this block, so only the write runs under it.
        test::FileSizeLimit full(4096);  // too little for a report
        report.write(connection, "");
    }
    EXPECT_FALSE(report.complete());
    EXPECT_EQ(report.path(), provisional);
    EXPECT_NE(report.failure(), "");
    EXPECT_EQ(test::reportNames(folder.nativeFolder()),
              test::Rows{std::filesystem::path(provisional).filename().string()});
}
