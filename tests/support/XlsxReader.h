#pragma once

#include <string>
#include <vector>

namespace talvo::test {

// One cell as a spreadsheet program reads it.
struct XlsxCell {
    enum Kind { Missing, Blank, Text, Number } kind = Missing;
    std::string text;  // a text cell's text
    double number = 0;
    std::string numberFormat;  // the format code of the cell's style, "" for General
    bool filled = false;       // the style has a solid background fill
};

struct XlsxSheet {
    std::string name;
    std::vector<std::vector<XlsxCell>> rows;  // from row 1, column A
    std::string frozenAt;                     // the first cell below and right of frozen panes
    // How it prints.
    bool landscape = false;
    std::string fitToWidth, fitToHeight;  // pages; "" when not fitted ("0": as many as needed)
    std::string printTitles;              // the rows repeated on every page, e.g. "$1:$1"
    std::string header, footer;           // the page header's and footer's codes and texts
    std::vector<double> rowHeights;       // points, by row from row 1; 0 for the default

    const XlsxCell& at(size_t row, size_t column) const;  // 0-based; Missing when absent
};

// Unpacks an .xlsx file with the unzip program and reads its sheets in order: inline and
// shared strings, numbers, the number formats and fills of the cells' styles. Raises
// std::runtime_error when the file does not unpack or a part is missing.
std::vector<XlsxSheet> readXlsx(const std::string& path);

}  // namespace talvo::test
