/*
 * Reads a run's spreadsheet report through readXlsx and turns every sheet into rows of text. It
 * then splits "明细" into heading and persons, "结果" into outcome lines and counts, and drops the
 * first row of "无标准金额". The other functions are helpers for tests: amount comparison, splitting a
 * row at "|", listing report files, and occupying every name a report could take.
 */
#include "ReportReading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "TempFolder.h"
#include "XlsxReader.h"
#include "platform/os/StampedName.h"

namespace talvo::test {

namespace {

std::string cellText(const XlsxCell& cell) {
    if (cell.kind == XlsxCell::Text)
        return cell.text;
    // Blank and Missing cells both come back as "".
    if (cell.kind != XlsxCell::Number)
        return "";
    char text[64];
    // %.15g keeps up to 15 significant digits and drops trailing zeros, so 1650.0 prints "1650"
    // and 3150.5 prints "3150.5".
    std::snprintf(text, sizeof text, "%.15g", cell.number);
    return text;
}

std::vector<Rows> rowsOf(const XlsxSheet& sheet) {
    std::vector<Rows> rows;
    for (const auto& row : sheet.rows) {
        Rows texts;
        for (const auto& cell : row)
            texts.push_back(cellText(cell));
        rows.push_back(texts);
    }
    return rows;
}

const XlsxSheet& sheetNamed(const std::vector<XlsxSheet>& sheets, const std::string& name) {
    for (const auto& sheet : sheets)
        if (sheet.name == name)
            return sheet;
    // A report that lacks any of the three sheets makes readReport throw as a whole.
    throw std::runtime_error("the report has no sheet " + name);
}

}  // namespace

Report readReport(const std::string& path) {
    auto sheets = readXlsx(path);
    Report report;
    auto detail = rowsOf(sheetNamed(sheets, "明细"));
    if (!detail.empty()) {
        report.heading = detail.front();
        report.persons.assign(detail.begin() + 1, detail.end());
    }
    // The outcome's first line is labelled "结果", the lines after it are not; then the counts.
    bool inOutcome = false;
    for (const auto& row : rowsOf(sheetNamed(sheets, "结果"))) {
        std::string label = row.empty() ? "" : row[0];
        std::string value = row.size() > 1 ? row[1] : "";
        // For rows ("结果","a"), ("","b"), ("人数","3"), ("","c"), the values "a" and "b" go to
        // outcome, while ("人数","3") and ("","c") go to counts, because an unlabelled row only
        // continues the outcome while inOutcome is still set.
        if (label == "结果" || (inOutcome && label.empty())) {
            inOutcome = true;
            report.outcome.push_back(value);
        } else {
            inOutcome = false;
            report.counts.push_back({label, value});
        }
    }
    auto without = rowsOf(sheetNamed(sheets, "无标准金额"));
    if (!without.empty())
        report.withoutStandard.assign(without.begin() + 1, without.end());
    return report;
}

std::optional<std::string> countOf(const Report& report, const std::string& label) {
    for (const auto& row : report.counts)
        if (row.size() > 1 && row[0] == label)
            return row[1];
    return std::nullopt;
}

Rows splitRow(const std::string& row) {
    Rows cells;
    size_t start = 0;
    // Each "|" ends a cell, and the remainder is always pushed, so "a|b|" gives "a", "b", "".
    for (size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1)
        cells.push_back(row.substr(start, bar - start));
    cells.push_back(row.substr(start));
    return cells;
}

Rows outcomeOf(const std::string& path) {
    return readReport(path).outcome;
}

bool sameAmount(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    char *endA = nullptr, *endB = nullptr;
    double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    // strtod must consume the whole text: "12abc" stops early and "inf" parses as non-finite, so
    // both fall back to comparing the texts exactly.
    if (*endA != '\0' || *endB != '\0' || !std::isfinite(x) || !std::isfinite(y))
        return a == b;  // no amount: the same text
    // "1650" and "1650.00" both parse to 1650.0, a difference of 0, so they match.
    return std::fabs(x - y) < 0.0001;
}

std::vector<std::string> reportNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename();
        // rfind from position 0 only tests whether the name starts with the prefix.
        if (name.rfind("津贴更新", 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void takeEveryReportName(const std::string& folder) {
    const std::time_t now = std::time(nullptr);
    // Five seconds times n from 1 to 99 gives 495 empty files, with n == 1 giving the name without
    // a number suffix.
    for (std::time_t second = now; second < now + 5; ++second)
        for (int n = 1; n < 100; ++n)
            writeFileBytes(folder + "/津贴更新明细-" + os::fileTimestamp(second) +
                               (n == 1 ? "" : "-" + std::to_string(n)) + ".xlsx",
                           "");
}

}  // namespace talvo::test
