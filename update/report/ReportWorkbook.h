#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "DabRows.h"
#include "update/RunObserver.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace talvo::update {

// Whether what the run did for a person is in the database.
enum class RowSaved { Saved, NotSaved, Preview };

// The run's time as the report's pages print it: "2026-06-09 15:33:20", local time.
std::string printedDate(std::time_t at);

// How the run ended, for the report's second sheet.
struct ReportClosing {
    std::string outcome;  // in the words of the message, a line a row: what was saved
    std::string backup;   // the backup's file name and what became of it; empty when none was made
    bool preview = false;
};

// The run's report as a spreadsheet for the clerk, written once the run's outcome is known.
// Sheet "明细": one row per person in the order of the run: the person's dab row before the run
// and as the database holds it now, whether the person's update was saved, what the run
// computed apart; keys and names as text cells (000001 keeps its zeros), money as numbers shown
// with two decimals, the rows whose 津贴 went down filled and marked. Sheet "结果": the outcome,
// what was saved and, apart, what was attempted, and the backup. Sheet "无标准金额": the
// categories and positions that the standard has no amount for, with the number of persons
// who have them. Every sheet prints landscape, one page wide, its heading on every page.
//
// Rows go to temporary files beside the report as they come (bounded memory however many
// persons); the spreadsheet file itself is written by close(). Every call into the library is
// checked: after the first failure the workbook is left alone and close() only frees it.
class ReportWorkbook {
  public:
    static constexpr const char* detailSheet = "明细";
    static constexpr const char* outcomeSheet = "结果";
    static constexpr const char* withoutStandardSheet = "无标准金额";

    // close() writes the file at `path`; `runAt` is the run's time, printed on every page.
    ReportWorkbook(std::string path, std::time_t runAt);
    ~ReportWorkbook();
    ReportWorkbook(const ReportWorkbook&) = delete;
    ReportWorkbook& operator=(const ReportWorkbook&) = delete;

    // `now` is the person's dab row as the database holds it once the outcome is known.
    void addPerson(const PersonOutcome& person, const DabRow& now, RowSaved saved);
    // Writes the last two sheets and the file (the caller syncs it to the medium). False when
    // any part could not be written: the file is then incomplete or missing (see failure()).
    bool close(const ReportClosing& closing);

    // Empty while every write succeeded; else what failed first, in the clerk's words.
    const std::string& failure() const { return failure_; }

  private:
    struct Formats;
    struct WorkbookRelease {
        void operator()(lxw_workbook* workbook) const;
    };
    struct Counts {
        long added = 0, laterChanged = 0, persons = 0;
    };

    bool failed() const { return !failure_.empty(); }
    void check(int error, const char* what);
    // Calls into the library only while nothing has failed: after the first failure the
    // workbook is not touched again.
    template <class LibraryCall>
    void guarded(const char* what, LibraryCall&& call);
    void setUpPrinting(lxw_worksheet* sheet, bool onePage);
    void writeText(lxw_worksheet* sheet, long row, int column, const std::string& text,
                   lxw_format* format);
    void writeMoney(lxw_worksheet* sheet, long row, int column, const std::string& text,
                    lxw_format* moneyFormat, lxw_format* textFormat);
    void writeNumber(lxw_worksheet* sheet, long row, int column, double value, lxw_format* format);
    void writeOutcomeSheet(const ReportClosing& closing);
    void writeWithoutStandardSheet();

    std::string path_;
    std::time_t runAt_;
    std::unique_ptr<lxw_workbook, WorkbookRelease> workbook_;
    std::unique_ptr<Formats> formats_;
    lxw_worksheet* detail_ = nullptr;
    lxw_worksheet* outcome_ = nullptr;
    lxw_worksheet* withoutStandard_ = nullptr;
    std::string failure_;

    long persons_ = 0;
    Counts attempted_, saved_;
    long personsWithoutStandard_ = 0;
    long allowanceDown_ = 0;
    long dabNotUpdated_ = 0, dabKeyShared_ = 0, dabNotIdentified_ = 0;
    // Keys whose one UPDATE changed more than one person's row (few: a set costs nothing).
    std::set<std::string> keysUpdatedTogether_;
    std::map<std::pair<std::string, std::string>, long> withoutStandardPairs_;  // persons
};

}  // namespace talvo::update
