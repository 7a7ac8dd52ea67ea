/*
 * Reads report workbooks back with XlsxReader and checks them cell by cell. The full-run test
 * compares each detail row with dab as queried before and after runUpdate. The other tests feed
 * ReportWorkbook directly through addPerson and close. Together they cover the order of the three
 * sheets, cell kinds and number formats, the highlighting of persons whose allowance went down,
 * print setup, per-person counts of positions without a standard amount, and how failed writes
 * surface through close and failure.
 */
#include <gtest/gtest.h>

#include <map>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ReportReading.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XlsxReader.h"
#include "tools/SampleGenerator.h"
#include "update/report/ChangeReport.h"
#include "update/report/ReportWorkbook.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::XlsxCell;
using talvo::test::XlsxSheet;
using update::DabRow;
using update::ReportWorkbook;
using update::RowSaved;

namespace {

using namespace test::detailColumn;
// Fixed time, so the footer's printedDate and the report's file name can be reproduced.
constexpr std::time_t runAt = 1781000000;

// Allowance and total of one dab row, parsed from the database's text.
struct Money {
    double allowance, total;
};

// dab's 津贴 and 合计 by 序号, in the order of the run.
std::vector<std::pair<std::string, Money>> dabMoney(const test::PayrollFolder& folder) {
    // folder.rows gives each row as fields joined by '|', and a and b are the two separators. For
    // example, "000001|1000|3000" yields the key "000001" with 1000 and 3000. Ordering by 序号
    // matches the run's order, and the detail sheet is compared against this order index by index.
    std::vector<std::pair<std::string, Money>> result;
    for (const auto& row : folder.rows("select 序号,津贴,合计 from dab order by 序号")) {
        size_t a = row.find('|'), b = row.find('|', a + 1);
        result.push_back({row.substr(0, a),
                          {std::stod(row.substr(a + 1, b - a - 1)), std::stod(row.substr(b + 1))}});
    }
    return result;
}

// Each amount must be a real number cell showing two decimals, never text. The 0.0001 tolerance
// absorbs floating-point rounding.
void expectMoney(const XlsxCell& cell, double value, const std::string& where) {
    EXPECT_EQ(cell.kind, XlsxCell::Number) << where;
    EXPECT_NEAR(cell.number, value, 0.0001) << where;
    EXPECT_EQ(cell.numberFormat, "0.00") << where;
}

// One person's outcome with dab row 1 and a total of 3000 before; callers set the further fields
// they test.
update::PersonOutcome person(const std::string& key, const std::string& name,
                             const std::string& allowanceBefore) {
    update::PersonOutcome p;
    p.key = key;
    p.name = name;
    p.dabRow = 1;
    p.allowanceBefore = allowanceBefore;
    p.totalBefore = "3000";
    return p;
}

// The row as held after the run: present, unit 0101, total 3100.5. With totalBefore at 3000, the
// total change comes to 100.5.
DabRow heldNow(const update::PersonOutcome& p, const std::string& allowance) {
    return {true, p.key, p.name, "0101", "澄岚市财政局", allowance, "3100.5"};
}

}  // namespace

// The report of a real run read back from the file, row by row against the database itself.
TEST(ReportWorkbook, OneRowPerPersonInRunOrderAgreeingWithTheDatabase) {
    test::PayrollFolder folder(false);
    // More persons than one block of rows read back: the second block is read too.
    sample::writeSample(folder.nativeFolder(), {.persons = 2100, .seed = 11});
    auto before = dabMoney(folder);
    std::string path;
    {
        update::ChangeReport report(folder.nativeFolder(), false, runAt);
        report.create();
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        test::RecordingView view;
        update::RunOptions options;
        options.observer = &report;
        update::runUpdate(connection, view, options);
        // The backup name is passed as plain text and read back later as the 备份 count.
        report.write(connection, "zod.mdb.bak-20240101-000000");
        ASSERT_TRUE(report.complete()) << report.failure();
        // The path is read only after write, since a completed write gives the file its final
        // name.
        path = report.path();
    }
    auto after = dabMoney(folder);
    auto sheets = test::readXlsx(path);

    // The sheet order is fixed: detail, outcome, then positions without a standard amount.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "明细");
    EXPECT_EQ(sheets[1].name, "结果");
    EXPECT_EQ(sheets[2].name, "无标准金额");
    const XlsxSheet& detail = sheets[0];
    // Freezing at C2 keeps the heading row and columns A and B in view while scrolling.
    EXPECT_EQ(detail.frozenAt, "C2");
    EXPECT_EQ(detail.at(0, Key).text, "序号");
    EXPECT_EQ(detail.at(0, AllowanceDown).text, "津贴减少");
    EXPECT_EQ(detail.at(0, UnitName).text, "所属单位");
    EXPECT_EQ(detail.at(0, AllowanceWritten).text, "本次拟写入津贴");
    // One heading row plus one row for every dab row, since every person in the sample is
    // reported.
    ASSERT_EQ(detail.rows.size(), before.size() + 1);

    long marked = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const auto& row = detail.rows[i + 1];
        std::string where = "row " + std::to_string(i + 2);
        ASSERT_EQ(row.size(), static_cast<size_t>(Count)) << where;
        EXPECT_EQ(row[Key].kind, XlsxCell::Text) << where;
        EXPECT_EQ(row[Key].text, before[i].first) << where;  // "000001" keeps its zeros
        EXPECT_EQ(row[Name].kind, XlsxCell::Text) << where;
        expectMoney(row[AllowanceBefore], before[i].second.allowance, where);
        expectMoney(row[AllowanceAfter], after[i].second.allowance, where);
        expectMoney(row[TotalBefore], before[i].second.total, where);
        expectMoney(row[TotalAfter], after[i].second.total, where);
        expectMoney(row[AllowanceChange], after[i].second.allowance - before[i].second.allowance,
                    where);
        // A decrease counts only when it exceeds 0.001. For example, 1000 going to 999.9995 is not
        // marked, because 999.9995 is not below 999.999.
        bool down = after[i].second.allowance < before[i].second.allowance - 0.001;
        marked += down;
        EXPECT_EQ(row[AllowanceDown].text, down ? "减少" : "") << where;
        EXPECT_EQ(row[Saved].text, "已保存") << where;
        EXPECT_EQ(row[UnitName].kind, XlsxCell::Text) << where;
        // Fill covers every column from Key up to Count, and only on rows marked as down.
        for (size_t c = Key; c < Count; ++c)
            EXPECT_EQ(row[c].filled, down) << where << " column " << c;
        EXPECT_EQ(row[LaterChanged].kind, XlsxCell::Number) << where;
    }
    EXPECT_GT(marked, 0);  // the sample has persons whose allowance goes down
    // Not everyone goes down either, so the marking is neither all nor none.
    EXPECT_LT(marked, static_cast<long>(before.size()));

    test::Report read = test::readReport(path);
    // rfind at position 0 tests that the first outcome line starts with finishedStatus.
    EXPECT_EQ(read.outcome.front().rfind(update::finishedStatus, 0), 0u);
    EXPECT_EQ(test::countOf(read, "明细所列人员"), std::to_string(before.size()));
    EXPECT_EQ(test::countOf(read, "津贴减少的人员"), std::to_string(marked));
    EXPECT_EQ(test::countOf(read, "备份"), "zod.mdb.bak-20240101-000000");
}

// Every sheet prints landscape, one page wide, with its heading row on every page, the document
// and the file's name above and the page and the run's time below; "结果" fits one page, and a
// value that wraps gets the height of its lines.
TEST(ReportWorkbook, PrintsLandscapeOnePageWideWithHeadingsAndPageNumbers) {
    test::TempFolder temp;
    std::string path = temp / "r.xlsx";
    ReportWorkbook book(path, runAt);
    auto a = person("1", "甲", "1000");
    book.addPerson(a, heldNow(a, "1100"), RowSaved::Saved);
    std::string longLine(200, 'x');
    // The outcome text is a short first line followed by a 200-character line that must wrap.
    ASSERT_TRUE(book.close({"运行时错误 61：磁盘已满\n" + longLine, "", false})) << book.failure();

    auto sheets = test::readXlsx(path);
    ASSERT_EQ(sheets.size(), 3u);
    for (const XlsxSheet& sheet : sheets) {
        EXPECT_TRUE(sheet.landscape) << sheet.name;
        EXPECT_EQ(sheet.fitToWidth, "1") << sheet.name;
        // &F, &P and &N are the spreadsheet header and footer codes for the file name, the page
        // and the page count.
        EXPECT_NE(sheet.header.find("rize[2011]01z"), std::string::npos) << sheet.header;
        EXPECT_NE(sheet.header.find("&F"), std::string::npos) << sheet.header;
        EXPECT_NE(sheet.footer.find("第 &P 页，共 &N 页"), std::string::npos) << sheet.footer;
        EXPECT_NE(sheet.footer.find(update::printedDate(runAt)), std::string::npos) << sheet.footer;
    }
    // A fitToHeight of 0 lets detail and 无标准金额 run to as many pages as needed while staying one
    // page wide. Only 结果 is held to a single page.
    EXPECT_EQ(sheets[0].fitToHeight, "0");
    EXPECT_EQ(sheets[0].printTitles, "$1:$1");
    EXPECT_EQ(sheets[2].printTitles, "$1:$1");
    EXPECT_EQ(sheets[1].fitToHeight, "1");
    // The outcome's first line fits its cell; the long one takes three lines of height.
    const XlsxSheet& outcome = sheets[1];
    // The second line of the outcome text sits alone in its own cell, so each line of the outcome
    // gets its own row.
    EXPECT_EQ(outcome.at(1, 1).text, longLine);
    ASSERT_GT(outcome.rowHeights.size(), 1u);
    EXPECT_EQ(outcome.rowHeights[0], 0);
    EXPECT_GE(outcome.rowHeights[1], 45);
}

// Texts stay texts whatever they hold, a value that is no amount stays as stored, and the
// categories and positions without an amount are counted by person.
TEST(ReportWorkbook, TextsAmountsAndPositionsWithoutAmount) {
    test::TempFolder temp;
    std::string path = temp / "r.xlsx";
    ReportWorkbook book(path, runAt);
    // A name that looks like a formula must be stored as text, never as a formula.
    auto a = person("000123", "=SUM(A1:A9)", "1150");
    a.classification = {"公务员", "科员"};
    a.standardAmount = "950";
    // Added together with laterChanged 2 shows in Action as a new 2010.07 record and in
    // LaterChanged as the number 2.
    a.effectiveMonth = update::EffectiveMonthOutcome::Added;
    a.laterChanged = 2;
    // A name holding two bytes that cannot be stored as they are; each comes back as its own
    // replacement character.
    auto b = person("0042", std::string("李\xFF\x01四"), "");
    b.effectiveMonth = update::EffectiveMonthOutcome::NoStandardAmount;
    // b lists 公务员/调研员 twice and c lists it once, yet the pair is counted as 2 persons. An empty
    // position stays a blank cell.
    b.withoutStandard = {{"公务员", "调研员"}, {"公务员", "调研员"}, {"事业人员", ""}};
    auto c = person("7", "王五", "800");
    c.withoutStandard = {{"公务员", "调研员"}};
    // The allowance goes from 1150 to "950.00", so the row is marked down even though the new
    // value is held as text with trailing zeros.
    book.addPerson(a, heldNow(a, "950.00"), RowSaved::Preview);
    // "abc" is not an amount, so AllowanceAfter keeps the text. With allowanceBefore empty, the
    // change and the down mark both stay blank, and the row gets no fill.
    book.addPerson(b, heldNow(b, "abc"), RowSaved::Preview);
    // Before and after are equal, so the change is 0 and the row gets no down mark.
    book.addPerson(c, heldNow(c, "800"), RowSaved::Preview);
    ASSERT_TRUE(book.close({"预览：数据库未作任何改动。", "", true})) << book.failure();

    auto sheets = test::readXlsx(path);
    const XlsxSheet& detail = sheets[0];
    EXPECT_EQ(detail.at(1, Key).text, "000123");
    // The text format "@" keeps the leading zeros of the key.
    EXPECT_EQ(detail.at(1, Key).numberFormat, "@");
    EXPECT_EQ(detail.at(1, Name).kind, XlsxCell::Text);
    EXPECT_EQ(detail.at(1, Name).text, "=SUM(A1:A9)");
    EXPECT_EQ(detail.at(1, Category).text, "公务员");
    EXPECT_EQ(detail.at(1, Position).text, "科员");
    expectMoney(detail.at(1, StandardAmount), 950, "standard");
    EXPECT_EQ(detail.at(1, Action).text, "新增2010.07记录");
    expectMoney(detail.at(1, TotalChange), 100.5, "total change");
    EXPECT_EQ(detail.at(1, LaterChanged).number, 2);
    EXPECT_EQ(detail.at(1, AllowanceDown).text, "减少");
    EXPECT_EQ(detail.at(1, Saved).text, "预览");
    EXPECT_EQ(detail.at(1, UnitCode).text, "0101");

    EXPECT_EQ(detail.at(2, Key).text, "0042");
    EXPECT_EQ(detail.at(2, Name).text, "李\xEF\xBF\xBD\xEF\xBF\xBD四");
    EXPECT_EQ(detail.at(2, AllowanceBefore).kind, XlsxCell::Blank);
    EXPECT_EQ(detail.at(2, AllowanceAfter).text, "abc");
    EXPECT_EQ(detail.at(2, AllowanceChange).kind, XlsxCell::Blank);
    EXPECT_EQ(detail.at(2, Action).text, "无标准金额");
    EXPECT_EQ(detail.at(2, AllowanceDown).kind, XlsxCell::Blank);
    EXPECT_FALSE(detail.at(2, Key).filled);

    EXPECT_EQ(detail.at(3, AllowanceChange).number, 0);
    EXPECT_EQ(detail.at(3, AllowanceDown).kind, XlsxCell::Blank);

    test::Report read = test::readReport(path);
    EXPECT_EQ(read.outcome, test::Rows{"预览：数据库未作任何改动。"});
    // No backup name was given, so the 备份 count reads 未做备份 instead.
    EXPECT_EQ(test::countOf(read, "备份"), "未做备份");
    const XlsxSheet& without = sheets[2];
    // A heading row plus one row per distinct category/position pair, here in this order: 事业人员,
    // then 公务员/调研员.
    ASSERT_EQ(without.rows.size(), 3u);
    EXPECT_EQ(without.at(1, 0).text, "事业人员");
    EXPECT_EQ(without.at(1, 1).kind, XlsxCell::Blank);
    EXPECT_EQ(without.at(1, 2).number, 1);
    EXPECT_EQ(without.at(2, 0).text, "公务员");
    EXPECT_EQ(without.at(2, 1).text, "调研员");
    EXPECT_EQ(without.at(2, 2).number, 2);  // persons, not records
}

// A medium that fills up while rows are written, or a folder gone before the file is written:
// the report says it is incomplete and why, instead of claiming a whole file; after the first
// failure nothing more is asked of the library.
TEST(ReportWorkbook, AFailedWriteIsReported) {
    test::TempFolder temp;
    {
        // The size limit is lifted before close, yet close still returns false, so a failure met
        // while rows were added is kept until close.
        ReportWorkbook book(temp / "full.xlsx", runAt);
        {
            test::FileSizeLimit full(64 * 1024);
            for (int i = 0; i < 2000; ++i) {
                auto p = person(std::to_string(100000 + i), "某某某", "1000");
                book.addPerson(p, heldNow(p, "1100"), RowSaved::Saved);
            }
        }
        EXPECT_FALSE(book.close({"完毕", "", false}));
        EXPECT_NE(book.failure(), "");
    }
    std::filesystem::create_directory(temp / "gone");
    // The folder exists when the book is made and is removed before close, so only the file's
    // write at close can fail.
    ReportWorkbook book(temp / "gone/r.xlsx", runAt);
    auto p = person("1", "某", "1");
    book.addPerson(p, heldNow(p, "2"), RowSaved::Saved);
    std::filesystem::remove_all(temp / "gone");
    EXPECT_FALSE(book.close({"完毕", "", false}));
    EXPECT_NE(book.failure(), "");
}
