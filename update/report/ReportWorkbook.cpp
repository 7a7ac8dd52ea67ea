#include "ReportWorkbook.h"

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "DetailColumns.h"
#include "platform/RuntimeError.h"
#include "platform/Utf8.h"
#include "platform/Variant.h"
#include "platform/os/StampedName.h"
#include "update/AllowanceStandard.h"

namespace talvo::update {

namespace {

// libxlsxwriter does not survive every allocation of its own that fails: a worksheet it could
// not make whole is freed half made. It is only called on with this much memory to spare.
constexpr std::size_t libraryHeadroom = 4u << 20;

bool memoryToSpare() {
    void* probe = std::malloc(libraryHeadroom);
    std::free(probe);
    return probe != nullptr;
}

using namespace detailColumn;

struct ColumnHeading {
    const char* title;
    double width;  // in characters of the default font; a Chinese character takes about two
};

// Narrow enough for a landscape page at a readable size; the headings wrap onto two lines.
constexpr ColumnHeading detailColumns[Count] = {
    {"序号", 9},       {"姓名", 8},       {"单位编号", 7},       {"所属单位", 14},
    {"职务类别", 9},   {"职务", 9},       {"标准金额", 8},       {"处理", 15},
    {"更新前津贴", 9}, {"更新后津贴", 9}, {"津贴变化", 8},       {"更新前合计", 9},
    {"更新后合计", 9}, {"合计变化", 8},   {"后续记录更正", 6},   {"津贴减少", 8},
    {"是否保存", 7},   {"人员档案", 14},  {"本次拟写入津贴", 9}, {"本次拟写入合计", 9},
};

constexpr const char* allowanceDownMark = "减少";
constexpr const char* sharedKeyMark = "序号重复，人员档案已随同序号的前一行更新";
constexpr const char* moneyFormat = "0.00";
constexpr lxw_color_t markFill = 0xFFC7CE;
constexpr lxw_color_t markFont = 0x9C0006;
// The largest text a cell holds.
constexpr size_t cellTextLimit = 32767;
constexpr unsigned char a4Paper = 9;
constexpr double lineHeight = 15;  // points: one line of the default font
constexpr double outcomeValueWidth = 80;

const char* savedText(RowSaved saved) {
    switch (saved) {
        case RowSaved::Saved:
            return "已保存";
        case RowSaved::NotSaved:
            return "未保存";
        case RowSaved::Preview:
            return "预览";
    }
    return "";
}

// What the report has to say about the person's dab row: the run's UPDATE of it found no row,
// or more than the one the run read, or the row could not be told.
std::string dabMark(const PersonOutcome& p, const DabRow& now) {
    if (p.dabRow == 0)
        return "未能确定人员档案行";
    if (!now.found)
        return "未能读回人员档案";
    if (!p.dabUpdated)
        return "";
    if (p.dabRowsChanged == 0)
        return "人员档案未更新";
    if (p.dabRowsChanged > 1)
        return "序号重复，另有 " + std::to_string(p.dabRowsChanged - 1) + " 行被改";
    return "";
}

// How many lines a text takes in a wrapped cell `width` characters wide: a Chinese character
// takes two.
long linesOf(const std::string& text, double width) {
    long lines = 1;
    double used = 0;
    for (size_t i = 0; i < text.size();) {
        auto [length, code, valid] = utf8CharacterAt(text, i);
        i += valid ? length : 1;
        if (code == '\n') {
            ++lines;
            used = 0;
            continue;
        }
        double w = code >= 0x1100 ? 2 : 1;
        if (used + w > width) {
            ++lines;
            used = 0;
        }
        used += w;
    }
    return lines;
}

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
    for (size_t i = 0; i < text.size() && characters < cellTextLimit; ++characters) {
        auto [length, code, valid] = utf8CharacterAt(text, i);
        if (!valid) {
            out += replacement;
            ++i;
            continue;
        }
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
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    double value = 0;
    auto [end, error] = std::from_chars(begin, t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::string printedDate(std::time_t at) {
    return os::localTimeText(at, "%Y-%m-%d %H:%M:%S");
}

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

void ReportWorkbook::WorkbookRelease::operator()(lxw_workbook* workbook) const {
    lxw_workbook_free(workbook);  // a workbook given up: nothing is written
}

ReportWorkbook::ReportWorkbook(std::string path, std::time_t runAt)
    : path_(std::move(path)), runAt_(runAt), formats_(std::make_unique<Formats>()) {
    // The rows wait in temporary files in the report's own folder: the same medium as the
    // report, so that room for one is room for the other, and not a memory-backed /tmp.
    std::string tmpFolder = std::filesystem::path(path_).parent_path().string();
    if (tmpFolder.empty())
        tmpFolder = ".";
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpFolder.data();
    options.use_zip64 = LXW_TRUE;
    if (!memoryToSpare()) {
        failure_ = "无法建立更新明细（内存不足）";
        return;
    }
    workbook_.reset(workbook_new_opt(path_.c_str(), &options));
    if (!workbook_) {
        failure_ = "无法建立更新明细（内存不足）";
        return;
    }
    lxw_workbook* book = workbook_.get();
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
    if (!made) {
        failure_ = "无法建立更新明细（内存不足）";
        return;
    }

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
    format_set_align(f.label, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(f.wrapped);
    format_set_align(f.wrapped, LXW_ALIGN_VERTICAL_TOP);
    format_set_align(f.count, LXW_ALIGN_LEFT);

    for (lxw_worksheet* sheet : {detail_, outcome_, withoutStandard_})
        setUpPrinting(sheet, sheet == outcome_);
    for (int c = 0; c < static_cast<int>(Count); ++c)
        guarded("设置列宽", [&] {
            return worksheet_set_column(detail_, c, c, detailColumns[c].width, nullptr);
        });
    guarded("设置行高", [&] { return worksheet_set_row(detail_, 0, 3 * lineHeight, nullptr); });
    for (int c = 0; c < static_cast<int>(Count); ++c)
        writeText(detail_, 0, c, detailColumns[c].title, f.heading);
    worksheet_freeze_panes(detail_, 1, 2);  // the heading and who the row is about stay in view
    worksheet_activate(detail_);
}

ReportWorkbook::~ReportWorkbook() = default;

template <class LibraryCall>
void ReportWorkbook::guarded(const char* what, LibraryCall&& call) {
    if (!failed())
        check(call(), what);
}

void ReportWorkbook::check(int error, const char* what) {
    if (error == LXW_NO_ERROR || failed())
        return;
    failure_ = error == LXW_ERROR_MEMORY_MALLOC_FAILED
                   ? std::string("内存不足（") + what + "）"
                   : std::string(what) + "：" + lxw_strerror(static_cast<lxw_error>(error));
}

// Landscape A4, one page wide, the heading row on every page; the document and the file in the
// page header, the page and the run's time in the footer ("&F" is the file's name when printed:
// its final name).
void ReportWorkbook::setUpPrinting(lxw_worksheet* sheet, bool onePage) {
    if (failed())
        return;
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, a4Paper);
    worksheet_fit_to_pages(sheet, 1, onePage ? 1 : 0);
    if (!onePage)
        guarded("设置打印标题行", [&] { return worksheet_repeat_rows(sheet, 0, 0); });
    std::string header = std::string("&L") + documentNumber + " 津贴更新&R&F";
    std::string footer = "&L第 &P 页，共 &N 页&R" + printedDate(runAt_);
    guarded("设置页眉", [&] { return worksheet_set_header(sheet, header.c_str()); });
    guarded("设置页脚", [&] { return worksheet_set_footer(sheet, footer.c_str()); });
}

void ReportWorkbook::writeNumber(lxw_worksheet* sheet, long row, int column, double value,
                                 lxw_format* format) {
    if (failed())
        return;
    guarded("写入单元格", [&] {
        return worksheet_write_number(sheet, static_cast<lxw_row_t>(row),
                                      static_cast<lxw_col_t>(column), value, format);
    });
}

void ReportWorkbook::writeText(lxw_worksheet* sheet, long row, int column, const std::string& text,
                               lxw_format* format) {
    if (failed())
        return;
    if (text.empty())
        guarded("写入单元格", [&] {
            return worksheet_write_blank(sheet, static_cast<lxw_row_t>(row),
                                         static_cast<lxw_col_t>(column), format);
        });
    else
        guarded("写入单元格", [&] {
            return worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                          static_cast<lxw_col_t>(column), cellText(text).c_str(),
                                          format);
        });
}

// A money text as a number; a text that holds none stays the text it is.
void ReportWorkbook::writeMoney(lxw_worksheet* sheet, long row, int column, const std::string& text,
                                lxw_format* moneyFormat, lxw_format* textFormat) {
    if (auto amount = amountOf(text))
        writeNumber(sheet, row, column, *amount, moneyFormat);
    else
        writeText(sheet, row, column, text, textFormat);
}

void ReportWorkbook::addPerson(const PersonOutcome& p, const DabRow& now, RowSaved saved) {
    ++persons_;
    for (Counts* counts : {&attempted_, saved == RowSaved::Saved ? &saved_ : nullptr}) {
        if (!counts)
            continue;
        ++counts->persons;
        counts->added += p.effectiveMonth == EffectiveMonthOutcome::Added;
        counts->laterChanged += p.laterChanged;
    }
    personsWithoutStandard_ += !p.withoutStandard.empty();
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& c : p.withoutStandard)
        pairs.emplace(c.category, c.position);
    for (const auto& pair : pairs)
        ++withoutStandardPairs_[pair];
    std::string mark = dabMark(p, now);
    const bool identified = p.dabRow != 0 && now.found;
    // The first person of a shared key changed every row of it; a later one finds its records
    // made and writes no row of its own, yet its row holds what the first one wrote.
    const bool sharesUpdatedKey =
        identified && !p.dabUpdated && keysUpdatedTogether_.count(now.key);
    if (sharesUpdatedKey)
        mark = sharedKeyMark;
    if (identified && p.dabUpdated && p.dabRowsChanged > 1)
        keysUpdatedTogether_.insert(now.key);
    dabNotIdentified_ += !identified;
    dabNotUpdated_ += identified && p.dabUpdated && p.dabRowsChanged == 0;
    dabKeyShared_ += (identified && p.dabUpdated && p.dabRowsChanged > 1) || sharesUpdatedKey;

    // Before: as stored when the run began; after: as the database holds it now.
    const std::string& allowanceNow = now.found ? now.allowance : std::string();
    const std::string& totalNow = now.found ? now.total : std::string();
    auto allowanceBefore = amountOf(p.allowanceBefore), allowanceAfter = amountOf(allowanceNow);
    auto totalBefore = amountOf(p.totalBefore), totalAfter = amountOf(totalNow);
    std::optional<double> allowanceChange, totalChange;
    if (now.found && allowanceBefore && allowanceAfter)
        allowanceChange = moneyValue(*allowanceAfter - *allowanceBefore);
    if (now.found && totalBefore && totalAfter)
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
            writeNumber(detail_, row, column, *change, money);
        else
            writeText(detail_, row, column, "", text);
    };
    writeText(detail_, row, Key, now.found ? now.key : p.key, text);
    writeText(detail_, row, Name, now.found ? now.name : p.name, text);
    writeText(detail_, row, UnitCode, now.unitCode, text);
    writeText(detail_, row, UnitName, now.unitName, text);
    writeText(detail_, row, Category, p.classification.category, text);
    writeText(detail_, row, Position, p.classification.position, text);
    writeMoney(detail_, row, StandardAmount, p.standardAmount, money, text);
    writeText(detail_, row, Action, actionText(p.effectiveMonth), text);
    writeMoney(detail_, row, AllowanceBefore, p.allowanceBefore, money, text);
    writeMoney(detail_, row, AllowanceAfter, allowanceNow, money, text);
    writeChange(AllowanceChange, allowanceChange);
    writeMoney(detail_, row, TotalBefore, p.totalBefore, money, text);
    writeMoney(detail_, row, TotalAfter, totalNow, money, text);
    writeChange(TotalChange, totalChange);
    writeNumber(detail_, row, LaterChanged, p.laterChanged, count);
    writeText(detail_, row, AllowanceDown, down ? allowanceDownMark : "", text);
    writeText(detail_, row, Saved, savedText(saved), text);
    writeText(detail_, row, DabMark, mark, text);
    writeMoney(detail_, row, AllowanceWritten, p.dabUpdated ? p.allowanceWritten : "", money, text);
    writeMoney(detail_, row, TotalWritten, p.dabUpdated ? p.totalWritten : "", money, text);
}

void ReportWorkbook::writeOutcomeSheet(const ReportClosing& closing) {
    const Formats& f = *formats_;
    guarded("设置列宽", [&] { return worksheet_set_column(outcome_, 0, 0, 30, nullptr); });
    guarded("设置列宽",
            [&] { return worksheet_set_column(outcome_, 1, 1, outcomeValueWidth, nullptr); });
    long row = 0;
    // A wrapped value gets the height of its lines: nothing prints over the next row.
    auto line = [&](const std::string& label, const std::string& value) {
        long lines = linesOf(value, outcomeValueWidth - 2);
        if (lines > 1)
            guarded("设置行高", [&] {
                return worksheet_set_row(outcome_, static_cast<lxw_row_t>(row),
                                         static_cast<double>(lines) * lineHeight, nullptr);
            });
        writeText(outcome_, row, 0, label, f.label);
        writeText(outcome_, row, 1, value, f.wrapped);
        ++row;
    };
    auto counted = [&](const std::string& label, long value) {
        writeText(outcome_, row, 0, label, f.label);
        writeNumber(outcome_, row, 1, static_cast<double>(value), f.count);
        ++row;
    };
    std::string rest = closing.outcome;
    for (const char* label = "结果";; label = "") {
        size_t end = rest.find('\n');
        line(label, rest.substr(0, end));
        if (end == std::string::npos)
            break;
        rest.erase(0, end + 1);
    }
    counted("明细所列人员", persons_);
    const std::string savedLabel = closing.preview ? "已保存（预览不保存）：" : "已保存：";
    counted(savedLabel + "更新的人员", saved_.persons);
    counted(savedLabel + "新增2010.07记录", saved_.added);
    counted(savedLabel + "值有变化的后续记录", saved_.laterChanged);
    counted("本次尝试：更新的人员", attempted_.persons);
    counted("本次尝试：新增2010.07记录", attempted_.added);
    counted("本次尝试：值有变化的后续记录", attempted_.laterChanged);
    counted("有无标准金额记录的人员", personsWithoutStandard_);
    counted("津贴减少的人员", allowanceDown_);
    counted("人员档案未更新的人员", dabNotUpdated_);
    counted("序号重复的人员", dabKeyShared_);
    if (dabNotIdentified_ > 0)
        counted("未能确定或读回人员档案的人员", dabNotIdentified_);
    line("备份", closing.backup.empty() ? "未做备份" : closing.backup);
}

void ReportWorkbook::writeWithoutStandardSheet() {
    const Formats& f = *formats_;
    const ColumnHeading columns[] = {{"职务类别", 14}, {"职务", 14}, {"人数", 8}};
    for (int c = 0; c < 3; ++c)
        guarded("设置列宽", [&] {
            return worksheet_set_column(withoutStandard_, c, c, columns[c].width, nullptr);
        });
    for (int c = 0; c < 3; ++c)
        writeText(withoutStandard_, 0, c, columns[c].title, f.heading);
    worksheet_freeze_panes(withoutStandard_, 1, 0);
    long row = 1;
    for (const auto& [pair, persons] : withoutStandardPairs_) {
        writeText(withoutStandard_, row, 0, pair.first, f.text);
        writeText(withoutStandard_, row, 1, pair.second, f.text);
        writeNumber(withoutStandard_, row, 2, static_cast<double>(persons), f.count);
        ++row;
    }
}

bool ReportWorkbook::close(const ReportClosing& closing) {
    if (failed())
        return false;  // the workbook is freed unwritten
    if (!failed() && persons_ > 0)
        guarded("设置筛选", [&] {
            return worksheet_autofilter(detail_, 0, 0, static_cast<lxw_row_t>(persons_), Count - 1);
        });
    writeOutcomeSheet(closing);
    writeWithoutStandardSheet();
    // The rows went to temporary files unchecked: a write refused there (a full medium) shows
    // only in the stream's error flag.
    if (!failed())
        for (lxw_worksheet* sheet : {detail_, outcome_, withoutStandard_}) {
            std::FILE* rows = sheet->optimize_tmpfile;
            if (rows && (std::fflush(rows) != 0 || std::ferror(rows)) && !failed())
                failure_ = "写入临时文件失败（磁盘空间不足？）";
        }
    if (!failed() && !memoryToSpare())
        failure_ = "无法写入更新明细文件（内存不足）";
    if (failed())
        return false;  // the workbook is freed unwritten
    check(workbook_close(workbook_.release()), "写入更新明细文件");
    return !failed();
}

}  // namespace talvo::update
