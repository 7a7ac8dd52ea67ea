#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ReportFile.h"
#include "update/RunObserver.h"
#include "platform/Connection.h"

namespace talvo::update {

// The report of a run for the clerk to review: a spreadsheet (ReportWorkbook) with one row per
// person in the order of the run, how the run ended and what the database holds of it, the
// counts and the backup, and the categories and positions met that the standard has no amount
// for. Its file is created under a provisional name before the run's first write (ReportFile);
// the report is written once the run's outcome is known, from what the database then holds,
// and only then gets its final name, which says when the run saved nothing or not everything.
class ChangeReport : public RunObserver {
  public:
    // "<folder>/津贴更新明细-YYYYMMDD-HHMMSS<suffix>.xlsx", or "津贴更新预览-…" for a dry run:
    // the final name for an outcome (see suffixFor), unless another file has it.
    static std::string pathFor(const std::string& folder, bool preview, std::time_t now,
                               const std::string& suffix = {});
    // The final name's word for what the run kept: "" when everything (or a finished
    // preview), "-已取消", "-未保存", "-部分保存"; a preview that stopped, "-已停止".
    static std::string suffixFor(const RunOutcome& outcome, bool preview);

    ChangeReport(const std::string& folder, bool preview, std::time_t now);

    // Creates the empty file under its provisional name (never over another one). Raises
    // SafeguardError when it cannot.
    void create();

    void personDone(const PersonOutcome& person) override;
    void runEnded(const RunOutcome& outcome) override;
    // How the run ended, once it has.
    const std::optional<RunOutcome>& outcome() const { return outcome_; }

    // Writes the report from what `database` holds now (under a unit of its own when none is
    // open: nothing is written to the database) and gives it its final name. `backup` says
    // what became of the run's backup ("" for none).
    void write(Connection& database, const std::string& backup);

    // Provisional until the report is whole and on the medium.
    const std::string& path() const { return file_.path(); }
    // True once the whole report, outcome included, is on the medium under its final name.
    bool complete() const { return file_.published(); }
    // Why the report is not complete, in the clerk's words; empty when it is.
    const std::string& failure() const { return failure_; }

  private:
    // What the report needs of a person until the outcome is known, in a few dozen bytes: a
    // 300,000-person run keeps them all. Texts are numbers in texts_: categories, positions and
    // amounts repeat across persons.
    struct KeptPerson {
        std::int64_t dabRow = 0;
        std::int64_t dabRowsChanged = 0;
        std::uint32_t key = 0, name = 0;  // in names_: offsets of their texts
        std::uint32_t allowanceBefore = 0, totalBefore = 0, allowanceWritten = 0, totalWritten = 0;
        std::uint32_t category = 0, position = 0, standardAmount = 0;
        std::uint32_t withoutStandard = 0;  // the first of the person's pairs in pairs_
        std::uint16_t withoutStandardCount = 0;
        int laterChanged = 0;
        EffectiveMonthOutcome effectiveMonth = EffectiveMonthOutcome::NoEarlierRecord;
        bool dabUpdated = false;
    };

    std::uint32_t textNumber(const std::string& text);
    std::uint32_t keepName(const std::string& text);
    std::string nameAt(std::uint32_t offset) const;
    PersonOutcome unpacked(const KeptPerson& kept) const;
    void writeBook(Connection& database, const std::string& backup);

    const bool preview_;
    const std::time_t now_;
    ReportFile file_;
    std::deque<KeptPerson> persons_;  // in the order of the run
    std::vector<std::string> texts_;
    std::unordered_map<std::string, std::uint32_t> textNumbers_;
    std::string names_;  // keys and names, each ended by a zero byte
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_;  // category, position
    std::optional<RunOutcome> outcome_;
    std::string failure_;
};

}  // namespace talvo::update
