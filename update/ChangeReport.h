#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "KeptRows.h"
#include "OrderedWorker.h"
#include "ReportFile.h"
#include "ReportWorkbook.h"
#include "RunObserver.h"
#include "platform/FileDescriptor.h"

namespace talvo::update {

// The report of a run for the clerk to review: a spreadsheet (ReportWorkbook) with one row per
// person in the order of the run, how the run ended and what the database holds of it, the
// counts and the backup, and the categories and positions met that the standard has no amount
// for. Written under a provisional name until the run's outcome is in it (ReportFile). The rows
// are written by a worker thread while the run goes on.
class ChangeReport : public RunObserver {
  public:
    // "<folder>/津贴更新明细-YYYYMMDD-HHMMSS.xlsx", or "津贴更新预览-…" for a dry run: the final
    // name, unless another file has it.
    static std::string pathFor(const std::string& folder, bool preview, std::time_t now);

    ChangeReport(const std::string& folder, bool preview, std::time_t now);
    ~ChangeReport() override;
    ChangeReport(const ChangeReport&) = delete;
    ChangeReport& operator=(const ChangeReport&) = delete;

    // Creates the file under its provisional name (never over another one) and sets up the
    // workbook; `backupPath` is the run's backup ("" for none). Raises SafeguardError when it
    // cannot.
    void open(const std::string& backupPath);

    void personDone(const PersonOutcome& person) override;
    void runEnding(const RunOutcome& expected) override;
    // Writes the outcome and the file and gives it its final name.
    void runEnded(const RunOutcome& outcome) override;

    // Provisional until the report is whole and on the medium.
    const std::string& path() const { return file_.path(); }
    // True once the whole report, outcome included, is on the medium under its final name.
    bool complete() const { return file_.published(); }

  private:
    ReportClosing closingFor(const RunOutcome& outcome) const;
    // Writes the report afresh from the kept rows; false when it could not.
    bool rewrite(const ReportClosing& closing);
    // "/proc/self/fd/N" of packed_, where the workbook is written.
    std::string packedPath() const;
    std::string folder() const;
    // Copies the packed workbook into the provisional file; false when it could not.
    bool copyPackedIntoFile();

    const bool preview_;
    ReportFile file_;
    FileDescriptor packed_;  // a file in memory: the workbook until the outcome is known
    std::unique_ptr<ReportWorkbook> book_;
    // Writes the rows into book_ and kept_ beside the run; ended first (see the destructor).
    std::unique_ptr<OrderedWorker<PersonOutcome>> rows_;
    // A real run's rows, to write the report again if its packing failed or was for another
    // outcome.
    KeptRows kept_;
    std::optional<RunOutcome> expected_;  // the outcome the report is packed for, until runEnded
    bool closedAsExpected_ = false;       // written by the worker; read once it has ended
    std::string backupName_;
};

}  // namespace talvo::update
