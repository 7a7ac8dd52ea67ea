/*
 * Writes the update report as an xlsx workbook using libxlsxwriter in constant-memory mode. It has
 * three sheets: a detail sheet with one row per person, an outcome sheet of totals, and a sheet of
 * classifications without a standard amount. addPerson writes each detail row as it arrives and
 * adds to counters; close then writes the other two sheets from those counters and the closing
 * text, and finishes the file. In constant-memory mode a sheet's rows must be written top to
 * bottom, which addPerson keeps by taking persons_ as the row. check keeps only the first
 * libxlsxwriter failure, and close reports whether there was one.
 */
#include "ReportWorkbook.h"

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/RuntimeError.h"
#include "platform/Utf8.h"
#include "platform/Variant.h"

namespace talvo::update {

namespace {

// "明细" columns.
enum Column : int {
    // The enum values are column indexes and also index detailColumns, so both must stay in the
    // same order.
    Key,
    Name,
    Category,
    Position,
    StandardAmount,
    Action,
    AllowanceBefore,
    AllowanceAfter,
    AllowanceChange,
    TotalBefore,
    TotalAfter,
    TotalChange,
    LaterChanged,
    AllowanceDownMark,
    ColumnCount
};

struct ColumnHeading {
    const char* title;
    double width;  // in characters of the default font; a Chinese character takes about two
};

// Wide enough for the heading and the filter button beside it.
constexpr ColumnHeading detailColumns[ColumnCount] = {
    {"序号", 10},         {"姓名", 10},       {"职务类别", 12},   {"职务", 12},
    {"标准金额", 12},     {"处理", 20},       {"更新前津贴", 14}, {"更新后津贴", 14},
    {"津贴变化", 12},     {"更新前合计", 14}, {"更新后合计", 14}, {"合计变化", 12},
    {"后续记录更正", 16}, {"津贴减少", 12},
};

// Written in the AllowanceDownMark column of a row whose allowance went down; every other row gets
// a blank there.
constexpr const char* allowanceDownMark = "减少";
constexpr const char* moneyFormat = "0.00";
// Marked rows' fill and font colours, as 0xRRGGBB values.
constexpr lxw_color_t markFill = 0xFFC7CE;
constexpr lxw_color_t markFont = 0x9C0006;
// The largest text a cell holds.
constexpr size_t cellTextLimit = 32767;

// Every enum value has its own text. The final empty return covers only a value outside the enum,
// such as a cast from an unpacked number could give.
const char* actionText(EffectiveMonthOutcome outcome) {
    switch (outcome) {
        case EffectiveMonthOutcome::Added:
            return "新增2010.07记录";
        case EffectiveMonthOutcome::AlreadyPresent:
            return "已有2010.07记录";
        case EffectiveMonthOutcome::NoEarlierRecord:
            return "2010.07及以前无记录";
        case EffectiveMonthOutcome::NoStandardAmount:
            return "无标准金额";
    }
    return "";
}

// A text as a cell can carry it: valid UTF-8 (other bytes become U+FFFD, as a name written by
// an older program in another encoding would otherwise make the whole file unreadable), none
// of the control characters XML cannot hold, and no longer than a cell allows.
std::string cellText(const std::string& text) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t characters = 0;
    // The limit counts characters, not bytes: a text of 40000 two-byte characters stops after
    // 32767 of them, with no sign that it was cut.
    for (size_t i = 0; i < text.size() && characters < cellTextLimit; ++characters) {
        auto [length, code, valid] = utf8CharacterAt(text, i);
        // An invalid byte becomes one U+FFFD and the scan moves on by a single byte, so two bad
        // bytes in a row give two replacements.
        if (!valid) {
            out += replacement;
            ++i;
            continue;
        }
        // Tab, newline and carriage return are the only control characters below 0x20 that are
        // kept; 0x01, for example, is replaced.
        if (code < 0x20 && code != '\t' && code != '\n' && code != '\r')
            out += replacement;
        else
            out.append(text, i, length);
        i += length;
    }
    return out;
}

// The amount a money text holds, or nothing when it holds none ("", "abc", "1,470").
std::optional<double> amountOf(const std::string& text) {
    std::string t = trimSpaces(text);
    if (t.empty())
        return std::nullopt;
    // A leading '+' is skipped because from_chars does not accept one, so "+12.5" gives 12.5.
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    double value = 0;
    auto [end, error] = std::from_chars(begin, t.data() + t.size(), value);
    // The whole trimmed text must be the number: "12abc" stops at 'a' and gives nothing, and "inf"
    // parses but is not finite.
    if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

struct ReportWorkbook::Formats {
    lxw_format* heading = nullptr;
    lxw_format* text = nullptr;
    lxw_format* money = nullptr;
    lxw_format* count = nullptr;
    lxw_format* markedText = nullptr;
    lxw_format* markedMoney = nullptr;
    lxw_format* markedCount = nullptr;
    lxw_format* label = nullptr;
    lxw_format* wrapped = nullptr;
};

// Used when a ReportWorkbook is destroyed before close: the workbook is freed and no file is
// written.
void ReportWorkbook::WorkbookRelease::operator()(lxw_workbook* workbook) const {
    lxw_workbook_free(workbook);  // a workbook given up: nothing is written
}

ReportWorkbook::ReportWorkbook(std::string path, std::string tmpFolder)
    : path_(std::move(path)),
      tmpFolder_(std::move(tmpFolder)),
      formats_(std::make_unique<Formats>()) {
    // The rows wait in temporary files in the report's own folder: the same medium as the
    // report, so that room for one is room for the other, and not a memory-backed /tmp.
    if (tmpFolder_.empty())
        tmpFolder_ = std::filesystem::path(path_).parent_path().string();
    // A report path with no folder gives an empty parent, so the current folder holds the
    // temporary files.
    if (tmpFolder_.empty())
        tmpFolder_ = ".";
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    // options.tmpdir points into tmpFolder_, so that string must stay unchanged while the workbook
    // lives.
    options.tmpdir = tmpFolder_.data();
    // use_zip64 lets the zip container go past its 4 GB limits for a large report.
    options.use_zip64 = LXW_TRUE;
    // workbook_new_opt returns null when it cannot set up the workbook; the file itself is written
    // only by workbook_close.
    workbook_.reset(workbook_new_opt(path_.c_str(), &options));
    if (!workbook_)
        throw RuntimeError(RuntimeError::PathNotFound, "无法建立更新明细");

    lxw_workbook* book = workbook_.get();
    // All sheets and formats are created first and then tested together: any null among them ends
    // construction with the memory message.
    detail_ = workbook_add_worksheet(book, detailSheet);
    outcome_ = workbook_add_worksheet(book, outcomeSheet);
    withoutStandard_ = workbook_add_worksheet(book, withoutStandardSheet);
    Formats& f = *formats_;
    lxw_format** all[] = {&f.heading,     &f.text,        &f.money, &f.count,  &f.markedText,
                          &f.markedMoney, &f.markedCount, &f.label, &f.wrapped};
    for (lxw_format** format : all)
        *format = workbook_add_format(book);
    bool made = detail_ && outcome_ && withoutStandard_;
    for (lxw_format** format : all)
        made = made && *format;
    if (!made)
        throw RuntimeError(RuntimeError::PathNotFound, "无法建立更新明细（内存不足）");

    format_set_bold(f.heading);
    format_set_bottom(f.heading, LXW_BORDER_THIN);
    format_set_text_wrap(f.heading);
    format_set_align(f.heading, LXW_ALIGN_VERTICAL_CENTER);
    format_set_num_format(f.text, "@");
    format_set_num_format(f.money, moneyFormat);
    format_set_num_format(f.count, "0");
    format_set_num_format(f.markedText, "@");
    format_set_num_format(f.markedMoney, moneyFormat);
    format_set_num_format(f.markedCount, "0");
    for (lxw_format* marked : {f.markedText, f.markedMoney, f.markedCount}) {
        format_set_bg_color(marked, markFill);
        format_set_font_color(marked, markFont);
    }
    format_set_bold(f.label);
    format_set_text_wrap(f.wrapped);
    format_set_align(f.wrapped, LXW_ALIGN_VERTICAL_TOP);

    // Column widths and headings go on row 0 before any person row, as constant-memory mode
    // requires.
    for (int c = 0; c < ColumnCount; ++c) {
        check(worksheet_set_column(detail_, c, c, detailColumns[c].width, nullptr), "设置列宽");
        writeText(detail_, 0, c, detailColumns[c].title, f.heading);
    }
    worksheet_freeze_panes(detail_, 1, 2);  // the heading and who the row is about stay in view
    worksheet_activate(detail_);
    // check only recorded failures while the headings were written; they are raised here so that a
    // workbook unable to take even its headings is never used.
    if (!failure_.empty())
        throw RuntimeError(RuntimeError::PathNotFound, "无法建立更新明细：" + failure_);
}

ReportWorkbook::~ReportWorkbook() = default;

// Keeps only the first failure, with libxlsxwriter's text for the code, so the reason reported is
// the earliest. Later calls still run but leave failure_ unchanged.
void ReportWorkbook::check(int error, const char* what) {
    if (error != LXW_NO_ERROR && failure_.empty())
        failure_ = std::string(what) + "：" + lxw_strerror(static_cast<lxw_error>(error));
}

void ReportWorkbook::writeText(lxw_worksheet* sheet, long row, int column, const std::string& text,
                               lxw_format* format) {
    // An empty text is written as a formatted blank, so a marked row's empty cells still show the
    // mark's fill.
    if (text.empty())
        check(worksheet_write_blank(sheet, static_cast<lxw_row_t>(row),
                                    static_cast<lxw_col_t>(column), format),
              "写入单元格");
    else
        check(
            worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                   static_cast<lxw_col_t>(column), cellText(text).c_str(), format),
            "写入单元格");
}

// A money text as a number; a text that holds none stays the text it is.
void ReportWorkbook::writeMoney(lxw_worksheet* sheet, long row, int column, const std::string& text,
                                lxw_format* moneyFormat, lxw_format* textFormat) {
    // For example, "1470.50" becomes the number 1470.5 shown as 0.00, while "1,470" stays text in
    // the text format.
    if (auto amount = amountOf(text))
        check(worksheet_write_number(sheet, static_cast<lxw_row_t>(row),
                                     static_cast<lxw_col_t>(column), *amount, moneyFormat),
              "写入单元格");
    else
        writeText(sheet, row, column, text, textFormat);
}

void ReportWorkbook::addPerson(const PersonOutcome& p) {
    // Once close has released the workbook, further rows are ignored.
    if (!workbook_)
        return;
    // persons_ is raised before it is used, so the first person lands on row 1 under the heading
    // and persons_ always equals the last row used.
    ++persons_;
    recordsAdded_ += p.effectiveMonth == EffectiveMonthOutcome::Added;
    recordsChanged_ += p.laterChanged;
    personsWithoutStandard_ += !p.withoutStandard.empty();
    // The set keeps each category and position pair once per person, so a person listed twice
    // under one pair adds only one to its count.
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& c : p.withoutStandard)
        pairs.emplace(c.category, c.position);
    for (const auto& pair : pairs)
        ++withoutStandardPairs_[pair];

    auto allowanceBefore = amountOf(p.allowanceBefore), allowanceAfter = amountOf(p.allowanceAfter);
    auto totalBefore = amountOf(p.totalBefore), totalAfter = amountOf(p.totalAfter);
    std::optional<double> allowanceChange, totalChange;
    // A change is shown only when both amounts are numbers. For example, 1150 - 1200 = -50 is
    // handed to moneyValue, and if its result is below 0 the whole row takes the marked formats.
    if (allowanceBefore && allowanceAfter)
        allowanceChange = moneyValue(*allowanceAfter - *allowanceBefore);
    if (totalBefore && totalAfter)
        totalChange = moneyValue(*totalAfter - *totalBefore);
    bool down = allowanceChange && *allowanceChange < 0;
    allowanceDown_ += down;

    const Formats& f = *formats_;
    lxw_format* text = down ? f.markedText : f.text;
    lxw_format* money = down ? f.markedMoney : f.money;
    lxw_format* count = down ? f.markedCount : f.count;
    const long row = persons_;
    auto writeChange = [&](int column, const std::optional<double>& change) {
        if (change)
            check(worksheet_write_number(detail_, static_cast<lxw_row_t>(row),
                                         static_cast<lxw_col_t>(column), *change, money),
                  "写入单元格");
        else
            writeText(detail_, row, column, "", text);
    };
    writeText(detail_, row, Key, p.key, text);
    writeText(detail_, row, Name, p.name, text);
    writeText(detail_, row, Category, p.classification.category, text);
    writeText(detail_, row, Position, p.classification.position, text);
    writeMoney(detail_, row, StandardAmount, p.standardAmount, money, text);
    writeText(detail_, row, Action, actionText(p.effectiveMonth), text);
    writeMoney(detail_, row, AllowanceBefore, p.allowanceBefore, money, text);
    writeMoney(detail_, row, AllowanceAfter, p.allowanceAfter, money, text);
    writeChange(AllowanceChange, allowanceChange);
    writeMoney(detail_, row, TotalBefore, p.totalBefore, money, text);
    writeMoney(detail_, row, TotalAfter, p.totalAfter, money, text);
    writeChange(TotalChange, totalChange);
    check(worksheet_write_number(detail_, static_cast<lxw_row_t>(row), LaterChanged, p.laterChanged,
                                 count),
          "写入单元格");
    writeText(detail_, row, AllowanceDownMark, down ? allowanceDownMark : "", text);
}

void ReportWorkbook::writeOutcomeSheet(const ReportClosing& closing) {
    const Formats& f = *formats_;
    check(worksheet_set_column(outcome_, 0, 0, 22, nullptr), "设置列宽");
    check(worksheet_set_column(outcome_, 1, 1, 70, nullptr), "设置列宽");
    long row = 0;
    auto line = [&](const char* label, const std::string& value) {
        writeText(outcome_, row, 0, label, f.label);
        writeText(outcome_, row, 1, value, f.wrapped);
        ++row;
    };
    auto counted = [&](const char* label, long value) {
        writeText(outcome_, row, 0, label, f.label);
        check(worksheet_write_number(outcome_, static_cast<lxw_row_t>(row), 1,
                                     static_cast<double>(value), f.count),
              "写入单元格");
        ++row;
    };
    // closing.outcome is split at newlines, one row per line, and only the first row carries the
    // label. So "a\nb" gives two rows, the second with an empty label, and a trailing newline adds
    // an empty row.
    std::string rest = closing.outcome;
    for (const char* label = "结果";; label = "") {
        size_t end = rest.find('\n');
        line(label, rest.substr(0, end));
        if (end == std::string::npos)
            break;
        rest.erase(0, end + 1);
    }
    counted("明细所列人员", persons_);
    counted("新增2010.07记录", recordsAdded_);
    counted("值有变化的后续记录", recordsChanged_);
    counted("有无标准金额记录的人员", personsWithoutStandard_);
    counted("津贴减少的人员", allowanceDown_);
    // An empty backupName is shown as the no-backup text.
    line("备份", closing.backupName.empty() ? "未做备份" : closing.backupName);
}

void ReportWorkbook::writeWithoutStandardSheet() {
    const Formats& f = *formats_;
    const ColumnHeading columns[] = {{"职务类别", 14}, {"职务", 14}, {"人数", 8}};
    for (int c = 0; c < 3; ++c) {
        check(worksheet_set_column(withoutStandard_, c, c, columns[c].width, nullptr), "设置列宽");
        writeText(withoutStandard_, 0, c, columns[c].title, f.heading);
    }
    worksheet_freeze_panes(withoutStandard_, 1, 0);
    long row = 1;
    for (const auto& [pair, persons] : withoutStandardPairs_) {
        writeText(withoutStandard_, row, 0, pair.first, f.text);
        writeText(withoutStandard_, row, 1, pair.second, f.text);
        check(worksheet_write_number(withoutStandard_, static_cast<lxw_row_t>(row), 2,
                                     static_cast<double>(persons), f.count),
              "写入单元格");
        ++row;
    }
}

// A second close finds workbook_ already released and only reports whether a failure was recorded.
bool ReportWorkbook::close(const ReportClosing& closing) {
    if (!workbook_)
        return failure_.empty();
    // The filter spans the heading and every person row across columns 0 to ColumnCount - 1. With
    // no persons it is left out.
    if (persons_ > 0)
        check(
            worksheet_autofilter(detail_, 0, 0, static_cast<lxw_row_t>(persons_), ColumnCount - 1),
            "设置筛选");
    writeOutcomeSheet(closing);
    writeWithoutStandardSheet();
    // The rows went to temporary files unchecked: a write refused there (a full medium) shows
    // only in the stream's error flag.
    for (lxw_worksheet* sheet : {detail_, outcome_, withoutStandard_}) {
        // optimize_tmpfile is libxlsxwriter's constant-memory row file for the sheet. fflush
        // forces out buffered rows so that a refused write sets the error flag now.
        std::FILE* rows = sheet->optimize_tmpfile;
        if (rows && (std::fflush(rows) != 0 || std::ferror(rows)) && failure_.empty())
            failure_ = "写入临时文件失败（磁盘空间不足？）";
    }
    // release() hands the workbook to workbook_close, which frees it, so WorkbookRelease does not
    // free it again and later addPerson or close calls find no workbook.
    check(workbook_close(workbook_.release()), "写入更新明细文件");
    return failure_.empty();
}

}  // namespace talvo::update
