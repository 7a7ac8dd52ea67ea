#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "RunObserver.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace talvo::update {

// How the run ended, for the report's second sheet.
struct ReportClosing {
    std::string outcome;     // in the words of the message, a line a row: what was saved
    std::string backupName;  // the backup's file name; empty when none was made
};

// The run's report as a spreadsheet for the clerk. Sheet "明细": one row per person in the order
// of the run, keys and names as text cells (000001 keeps its zeros), money as numbers shown
// with two decimals, the rows whose 津贴 went down filled and marked. Sheet "结果": the outcome,
// the counts and the backup. Sheet "无标准金额": the categories and positions that the standard
// has no amount for, with the number of persons who have them.
//
// Rows are written to temporary files beside the report as they come (bounded memory however
// many persons); the spreadsheet file itself is written by close().
class ReportWorkbook {
  public:
    static constexpr const char* detailSheet = "明细";
    static constexpr const char* outcomeSheet = "结果";
    static constexpr const char* withoutStandardSheet = "无标准金额";

    // close() writes the file at `path`; the rows wait in `tmpFolder`, by default the path's
    // folder. Raises RuntimeError when the workbook cannot be set up.
    explicit ReportWorkbook(std::string path, std::string tmpFolder = {});
    ~ReportWorkbook();
    ReportWorkbook(const ReportWorkbook&) = delete;
    ReportWorkbook& operator=(const ReportWorkbook&) = delete;

    void addPerson(const PersonOutcome& person);
    // Writes the last two sheets and the file (the caller syncs it to the medium). False when
    // any part could not be written: the file is then incomplete or missing (see failure()).
    bool close(const ReportClosing& closing);

    // Empty while every write succeeded; else what failed first.
    const std::string& failure() const { return failure_; }
    long persons() const { return persons_; }

  private:
    struct Formats;
    struct WorkbookRelease {
        void operator()(lxw_workbook* workbook) const;
    };

    void check(int error, const char* what);
    void writeText(lxw_worksheet* sheet, long row, int column, const std::string& text,
                   lxw_format* format);
    void writeMoney(lxw_worksheet* sheet, long row, int column, const std::string& text,
                    lxw_format* moneyFormat, lxw_format* textFormat);
    void writeOutcomeSheet(const ReportClosing& closing);
    void writeWithoutStandardSheet();

    std::string path_;
    std::string tmpFolder_;
    std::unique_ptr<lxw_workbook, WorkbookRelease> workbook_;
    std::unique_ptr<Formats> formats_;
    lxw_worksheet* detail_ = nullptr;
    lxw_worksheet* outcome_ = nullptr;
    lxw_worksheet* withoutStandard_ = nullptr;
    std::string failure_;

    long persons_ = 0;
    long recordsAdded_ = 0;
    long recordsChanged_ = 0;
    long personsWithoutStandard_ = 0;
    long allowanceDown_ = 0;
    std::map<std::pair<std::string, std::string>, long> withoutStandardPairs_;  // persons
};

}  // namespace talvo::update
