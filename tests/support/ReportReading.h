#pragma once

#include <string>
#include <vector>

namespace talvo::test {

using Rows = std::vector<std::string>;

// A CSV report as rows of cells (quoted cells unquoted); the byte-order mark apart.
std::vector<Rows> readCsv(const std::string& path, std::string* bom = nullptr);

// The report's last section: the lines after "更新结果", one cell each.
std::vector<std::string> outcomeOf(const std::vector<Rows>& csv);

// The names of the reports in a folder (final and provisional), sorted.
std::vector<std::string> reportNames(const std::string& folder);

}  // namespace talvo::test
