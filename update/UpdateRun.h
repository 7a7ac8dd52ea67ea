#pragma once

#include <optional>
#include <string>

#include "RunObserver.h"
#include "RunView.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"

namespace talvo::update {

inline constexpr const char* standardStatus = "正在更新津贴标准.......";
inline constexpr const char* finishedStatus = "津贴更新完毕，请检查！";
inline constexpr const char* previewFinishedStatus = "预览完毕，数据库未作任何改动。";
inline constexpr const char* cancelledStatus = "已取消，本次更新未作任何改动。";

// The view asked the run to stop: all of it was rolled back. Numbered as the classic runtime
// numbered a user interrupt.
class RunCancelled : public RuntimeError {
  public:
    RunCancelled() : RuntimeError(18, cancelledStatus) {}
};

struct RunOptions {
    RunObserver* observer = nullptr;
    // Everything is done and observed, then rolled back.
    bool dryRun = false;
};

struct RunSummary {
    long persons = 0;
    long recordsAdded = 0;
    long recordsChanged = 0;  // later records whose 津贴补贴 or 合计 took another value
    long personsWithoutStandard = 0;  // met a record that the standard has no amount for
    std::string strSQL;  // the last statement the run built, as the engine was given it
};

// The run's counts in one line, as the window and the terminal show them at the end.
std::string summaryLine(const RunSummary& summary);

// The whole allowance update, as one press of the button runs it: the document and the
// standard, then every person of dab in order of 序号. The run is one transaction; the document
// and standard are one unit and each person is one. When a statement fails, its unit is rolled
// back, the units before it are kept, and the error is raised with a line that says what was
// saved. When the view asks to cancel, the whole run is rolled back and RunCancelled raised.
// The observer hears how the run ended once the database holds it.
//
// `whole` is the run's transaction, begun by the caller (who has checked the file and made its
// safeguards in it before the first write). A real run ends it: committed, or rolled back as
// said above. A preview leaves it to the caller, to read what the run wrote before it is rolled
// back. The view's end (showRunEnd) is the caller's.
RunSummary runUpdate(Connection& connection, std::optional<AtomicUnit>& whole, RunView& view,
                     const RunOptions& options);

// The same in a transaction of its own, ending with the view's end: the run alone, with no
// safeguards.
RunSummary runUpdate(Connection& connection, RunView& view, const RunOptions& options = {});

// The view at the end of a run: the finished caption, the bar hidden, the button disabled.
void showRunEnd(RunView& view, bool dryRun);

}  // namespace talvo::update
