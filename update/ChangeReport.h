#pragma once

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include "ReportFile.h"
#include "RunObserver.h"

namespace talvo::update {

// The report of a run for the clerk to review: a CSV file (UTF-8 with a byte-order mark, so that
// a spreadsheet shows the Chinese) with one row per person in the order of the run, the
// categories and positions met that the standard has no amount for, and last how the run ended
// and what the database holds of it. Written under a provisional name until the run's outcome
// is in it (ReportFile).
class ChangeReport : public RunObserver {
  public:
    // "<folder>/津贴更新明细-YYYYMMDD-HHMMSS.csv", or "津贴更新预览-…" for a dry run: the final
    // name, unless another file has it.
    static std::string pathFor(const std::string& folder, bool preview, std::time_t now);

    ChangeReport(const std::string& folder, bool preview, std::time_t now);
    ~ChangeReport() override;
    ChangeReport(const ChangeReport&) = delete;
    ChangeReport& operator=(const ChangeReport&) = delete;

    // Creates the file under its provisional name (never over another one) and writes the
    // heading. Raises SafeguardError when it cannot.
    void open();

    void personDone(const PersonOutcome& person) override;
    // Writes the outcome, closes the file and gives it its final name.
    void runEnded(const RunOutcome& outcome) override;

    // Provisional until the report is whole and on the medium.
    const std::string& path() const { return file_.path(); }
    // True once the whole report, outcome included, is on the medium under its final name.
    bool complete() const { return file_.published(); }

  private:
    void writeRow(std::initializer_list<std::string> cells);
    bool close();

    ReportFile file_;
    std::FILE* out_ = nullptr;
    bool failed_ = false;
    std::map<std::pair<std::string, std::string>, long> withoutStandard_;  // persons per pair
};

}  // namespace talvo::update
