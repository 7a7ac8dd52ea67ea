/*
 * Reads .xlsx files by running unzip as a child process for each part and scanning the XML as
 * text, without an XML parser. readXlsx tests the archive, loads shared strings and cell styles,
 * maps relationship ids to sheet parts, and collects print titles by sheet index. It then fills
 * each sheet in workbook order: page setup, header, footer, row heights and cells. elements,
 * attribute and unescaped are the text tools every step uses; they rely on attribute values in
 * double quotes and on element names followed by a space, ">" or "/".
 */
#include "XlsxReader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

namespace talvo::test {

namespace {

// The standard output of a program run without a shell; raises unless it exits with 0.
std::string programOutput(const std::vector<std::string>& args) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        // Only stdout is redirected, and the child closes both original ends, so the write end
        // stays open in the child only through stdout.
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // A failed exec exits with 127, which the parent turns into an exception.
        _exit(127);
    }
    // The parent must close its write end, or the read loop would never see end of file.
    close(pipeEnds[1]);
    std::string out;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    // The whole output is read before waiting, so a child with large output cannot block on a full
    // pipe.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed on " + args.back());
    return out;
}

std::string member(const std::string& path, const std::string& name) {
    // unzip -p writes the member to stdout; a member that is not in the archive makes unzip fail,
    // and programOutput then throws.
    return programOutput({"unzip", "-p", path, name});
}

std::string unescaped(const std::string& text) {
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An "&" with no ";" after it is copied unchanged.
        size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (end == std::string::npos) {
            out += text[i];
            continue;
        }
        std::string entity = text.substr(i + 1, end - i - 1);
        if (entity.size() > 1 && entity[0] == '#') {
            // "&#x41;" is read as hexadecimal and "&#65;" as decimal; std::stoul throws on digits
            // it cannot read.
            char32_t code = entity[1] == 'x' ? std::stoul(entity.substr(2), nullptr, 16)
                                             : std::stoul(entity.substr(1));
            // The code point is written as UTF-8: 0xE9 needs two bytes, 0xC0|3 = C3 and 0x80|0x29
            // = A9.
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (code >> 18));
                out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            auto found = named.find(entity);
            if (found == named.end())
                throw std::runtime_error("unknown entity &" + entity + ";");
            out += found->second;
        }
        // Setting i to the ";" position makes the loop's increment resume after the entity.
        i = end;
    }
    return out;
}

// The elements <name ...> or <name .../> in order, each from "<" to its closing "</name>" or
// "/>".
std::vector<std::string> elements(const std::string& xml, const std::string& name) {
    std::vector<std::string> found;
    const std::string open = "<" + name, close = "</" + name + ">";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        // The character after the name must end it, so a search for "c" skips "<cols" and "<col".
        char next = at + open.size() < xml.size() ? xml[at + open.size()] : '\0';
        if (next != ' ' && next != '>' && next != '/')
            continue;  // a longer name
        size_t tagEnd = xml.find('>', at);
        // A self-closing tag ends at its ">"; otherwise the element runs to the first "</name>"
        // after its start.
        size_t end = xml[tagEnd - 1] == '/' ? tagEnd + 1 : xml.find(close, at) + close.size();
        found.push_back(xml.substr(at, end - at));
    }
    return found;
}

std::string attribute(const std::string& element, const std::string& name) {
    // Only the start tag is searched, so attributes of child elements never match.
    std::string tag = element.substr(0, element.find('>'));
    // The leading space and the ="" make "r" match r="..." but not ref="...". A missing attribute
    // gives "".
    std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    return unescaped(tag.substr(at, tag.find('"', at) - at));
}

// The text of all <t> elements inside an element (a string item may have several runs).
std::string textRuns(const std::string& element) {
    std::string text;
    for (const auto& t : elements(element, "t")) {
        size_t start = t.find('>') + 1;
        // A self-closing <t/> holds no text and is skipped.
        if (t[start - 2] == '/')
            continue;
        text += unescaped(t.substr(start, t.rfind("</t>") - start));
    }
    return text;
}

void cellPosition(const std::string& ref, size_t& row, size_t& column) {
    size_t i = 0;
    column = 0;
    // "AB12" gives column 1*26+2 = 28, then 27 after the 0-based step, and row 11. Only capital
    // letters count.
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
        column = column * 26 + static_cast<size_t>(ref[i] - 'A' + 1);
    --column;
    row = std::stoul(ref.substr(i)) - 1;
}

struct Style {
    std::string numberFormat;
    bool filled = false;
};

std::vector<Style> readStyles(const std::string& xml) {
    // Built-in ids 0, 1, 2 and 49 start with their codes, and the file's own numFmt entries add to
    // or replace them. Any other id reads as "" through operator[], which inserts it.
    std::map<std::string, std::string> formats = {
        {"0", ""}, {"1", "0"}, {"2", "0.00"}, {"49", "@"}};
    for (const auto& f : elements(xml, "numFmt"))
        formats[attribute(f, "numFmtId")] = attribute(f, "formatCode");
    // Fills are indexed in file order, which is what fillId refers to.
    std::vector<bool> solid;
    for (const auto& f : elements(xml, "fill"))
        solid.push_back(f.find("patternType=\"solid\"") != std::string::npos);
    std::vector<Style> styles;
    // Only the first cellXfs list is used; a cell's s attribute indexes it. Without the list, no
    // cell gets a style.
    auto cellXfs = elements(xml, "cellXfs");
    if (cellXfs.empty())
        return styles;
    for (const auto& xf : elements(cellXfs.front(), "xf")) {
        std::string fill = attribute(xf, "fillId");
        // A missing fillId means fill 0.
        size_t fillIndex = fill.empty() ? 0 : std::stoul(fill);
        styles.push_back(
            {formats[attribute(xf, "numFmtId")], fillIndex < solid.size() && solid[fillIndex]});
    }
    return styles;
}

}  // namespace

const XlsxCell& XlsxSheet::at(size_t row, size_t column) const {
    // Out-of-range positions share one default cell whose kind is Missing.
    static const XlsxCell missing;
    if (row >= rows.size() || column >= rows[row].size())
        return missing;
    return rows[row][column];
}

std::vector<XlsxSheet> readXlsx(const std::string& path) {
    // unzip -tqq checks every member and fails on a damaged archive; only the exception matters,
    // not the output.
    programOutput({"unzip", "-tqq", path});  // every member's checksum
    std::vector<std::string> shared;
    // -Z1 lists member names, which is used to treat sharedStrings.xml as optional while the other
    // parts are required.
    std::string listing = programOutput({"unzip", "-Z1", path});
    if (listing.find("xl/sharedStrings.xml") != std::string::npos)
        for (const auto& si : elements(member(path, "xl/sharedStrings.xml"), "si"))
            shared.push_back(textRuns(si));
    std::vector<Style> styles = readStyles(member(path, "xl/styles.xml"));

    std::map<std::string, std::string> targets;
    for (const auto& rel : elements(member(path, "xl/_rels/workbook.xml.rels"), "Relationship"))
        targets[attribute(rel, "Id")] = attribute(rel, "Target");

    const std::string workbook = member(path, "xl/workbook.xml");
    std::vector<std::string> titles;  // by sheet
    for (const auto& name : elements(workbook, "definedName")) {
        if (attribute(name, "name") != "_xlnm.Print_Titles")
            continue;
        size_t start = name.find('>') + 1;
        std::string value = unescaped(name.substr(start, name.rfind("</") - start));
        // localSheetId is the sheet's 0-based position in workbook order, matched at assignment by
        // sheets.size().
        size_t sheetIndex = std::stoul(attribute(name, "localSheetId"));
        if (titles.size() <= sheetIndex)
            titles.resize(sheetIndex + 1);
        // Only the part after "!" is kept, so "Sheet1!$1:$1" gives "$1:$1".
        titles[sheetIndex] = value.substr(value.find('!') + 1);
    }
    // The text of the first element `name` in `xml`.
    auto textOf = [](const std::string& xml, const std::string& name) {
        auto found = elements(xml, name);
        if (found.empty())
            return std::string();
        size_t start = found[0].find('>') + 1;
        return unescaped(found[0].substr(start, found[0].rfind("</") - start));
    };

    std::vector<XlsxSheet> sheets;
    for (const auto& entry : elements(workbook, "sheet")) {
        XlsxSheet sheet;
        sheet.name = attribute(entry, "name");
        // at throws std::out_of_range for a sheet whose r:id has no relationship.
        std::string target = targets.at(attribute(entry, "r:id"));
        // An absolute target drops its leading "/"; a relative one is taken from the xl folder.
        std::string xml = member(path, target[0] == '/' ? target.substr(1) : "xl/" + target);
        // When several panes are frozen, the last one wins.
        for (const auto& pane : elements(xml, "pane"))
            if (attribute(pane, "state") == "frozen")
                sheet.frozenAt = attribute(pane, "topLeftCell");
        // fitToPage is searched across the whole sheet XML, and the one-page defaults apply only
        // when it is found.
        for (const auto& setup : elements(xml, "pageSetup")) {
            sheet.landscape = attribute(setup, "orientation") == "landscape";
            sheet.fitToWidth = attribute(setup, "fitToWidth");
            sheet.fitToHeight = attribute(setup, "fitToHeight");
            // Absent attributes mean one page each way, when fitting is on.
            bool fitting = xml.find("fitToPage=\"1\"") != std::string::npos;
            if (fitting && sheet.fitToWidth.empty())
                sheet.fitToWidth = "1";
            if (fitting && sheet.fitToHeight.empty())
                sheet.fitToHeight = "1";
        }
        // Sheets without a print-titles entry keep "".
        if (sheets.size() < titles.size())
            sheet.printTitles = titles[sheets.size()];
        sheet.header = textOf(xml, "oddHeader");
        sheet.footer = textOf(xml, "oddFooter");
        // rowHeights grows to the highest row number seen; rows without customHeight keep 0.
        for (const auto& r : elements(xml, "row")) {
            size_t row = std::stoul(attribute(r, "r")) - 1;
            if (sheet.rowHeights.size() <= row)
                sheet.rowHeights.resize(row + 1);
            if (attribute(r, "customHeight") == "1")
                sheet.rowHeights[row] = std::stod(attribute(r, "ht"));
        }
        // Rows and columns grow to fit each cell reference, so skipped positions stay Missing
        // cells.
        for (const auto& c : elements(xml, "c")) {
            size_t row = 0, column = 0;
            cellPosition(attribute(c, "r"), row, column);
            if (sheet.rows.size() <= row)
                sheet.rows.resize(row + 1);
            if (sheet.rows[row].size() <= column)
                sheet.rows[row].resize(column + 1);
            XlsxCell& cell = sheet.rows[row][column];
            std::string s = attribute(c, "s");
            // An s index beyond the styles list leaves the cell without a format or fill.
            if (!s.empty() && std::stoul(s) < styles.size()) {
                cell.numberFormat = styles[std::stoul(s)].numberFormat;
                cell.filled = styles[std::stoul(s)].filled;
            }
            std::string type = attribute(c, "t");
            auto values = elements(c, "v");
            std::string value;
            if (!values.empty()) {
                size_t start = values[0].find('>') + 1;
                value = unescaped(values[0].substr(start, values[0].rfind("</v>") - start));
            }
            // "s" indexes the shared strings, and shared.at throws on a bad index. "str" takes the
            // value as text, and a cell with no <v> is Blank. Any other type with a value,
            // including none, is read as a number by stod.
            if (type == "inlineStr") {
                cell.kind = XlsxCell::Text;
                cell.text = textRuns(c);
            } else if (type == "s") {
                cell.kind = XlsxCell::Text;
                cell.text = shared.at(std::stoul(value));
            } else if (type == "str") {
                cell.kind = XlsxCell::Text;
                cell.text = value;
            } else if (values.empty()) {
                cell.kind = XlsxCell::Blank;
            } else {
                cell.kind = XlsxCell::Number;
                cell.number = std::stod(value);
            }
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

}  // namespace talvo::test
