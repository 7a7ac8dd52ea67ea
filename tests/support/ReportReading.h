#pragma once

#include <optional>
#include <string>
#include <vector>

#include "update/report/DetailColumns.h"

namespace talvo::test {

using Rows = std::vector<std::string>;

namespace detailColumn = update::detailColumn;

// A run's report read back from its spreadsheet file, every cell as text: a number as the
// shortest text of its value ("1650", "3150.5"), an empty or missing cell as "".
struct Report {
    Rows heading;                       // "明细": the first row
    std::vector<Rows> persons;          // "明细": a row per person
    Rows outcome;                       // "结果": the lines that say how the run ended
    std::vector<Rows> counts;           // "结果": the rows after them, label and value
    std::vector<Rows> withoutStandard;  // "无标准金额": category, position, persons
};
Report readReport(const std::string& path);

// A count of "结果" by its label; nothing when the sheet has none.
std::optional<std::string> countOf(const Report& report, const std::string& label);

// The report's lines on how the run ended.
Rows outcomeOf(const std::string& path);

// A row of PayrollFolder::rows split at its "|".
Rows splitRow(const std::string& row);

// Whether two money texts hold the same amount ("1650" and "1650.00"); "" matches only "", and
// a text that holds no amount ("Inf", "abc") only the same text.
bool sameAmount(const std::string& a, const std::string& b);

// The names of the reports in a folder (final and provisional), sorted.
std::vector<std::string> reportNames(const std::string& folder);

// Takes every name a report of a run starting in the next five seconds could get in `folder`
// (the plain name and "-2" to "-99"): the report then cannot be given its final name.
void takeEveryReportName(const std::string& folder);

}  // namespace talvo::test
