#pragma once

#include <string>
#include <vector>

namespace talvo::test {

using Rows = std::vector<std::string>;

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

// The report's lines on how the run ended.
Rows outcomeOf(const std::string& path);

// Whether two money texts hold the same amount ("1650" and "1650.00"); "" matches only "".
bool sameAmount(const std::string& a, const std::string& b);

// The names of the reports in a folder (final and provisional), sorted.
std::vector<std::string> reportNames(const std::string& folder);

}  // namespace talvo::test
