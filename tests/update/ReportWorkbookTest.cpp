/*
 * Tests ReportWorkbook, the xlsx report of an allowance update. addPerson takes one PersonOutcome
 * per person. close writes the file with an outcome text and a backup name, and returns false with
 * failure() set when the write fails. The first test runs runUpdate on a 400-person sample through
 * an observer that feeds every outcome to the book, reads the file back with readXlsx and checks
 * each row against dab's 津贴 and 合计 before and after. The second builds outcomes by hand to test
 * text cells, values that are no amount and the sheet of positions without a standard amount. The
 * last makes the write fail.
 */
#include <gtest/gtest.h>

#include <map>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XlsxReader.h"
#include "tools/SampleGenerator.h"
#include "update/ReportWorkbook.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::XlsxCell;
using talvo::test::XlsxSheet;
using update::ReportWorkbook;

namespace {

// Column indexes of the detail sheet as the test reads them. DownMark is last, so a data row has
// DownMark + 1 cells.
enum Column {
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
    DownMark
};

// Hands each person's outcome to the book as the run reports it, so rows come in run order. The
// run's end is ignored because the test closes the book itself.
struct WorkbookObserver : update::RunObserver {
    explicit WorkbookObserver(ReportWorkbook& book) : book(book) {}
    void personDone(const update::PersonOutcome& p) override { book.addPerson(p); }
    void runEnded(const update::RunOutcome&) override {}
    ReportWorkbook& book;
};

struct Money {
    double allowance, total;
};

// dab's 津贴 and 合计 by 序号, in the order of the run.
std::vector<std::pair<std::string, Money>> dabMoney(const test::PayrollFolder& folder) {
    std::vector<std::pair<std::string, Money>> result;
    // Each row comes back as 序号, 津贴 and 合计 joined by '|'. Ordering by 序号 lines before[i] and
    // after[i] up with detail row i+1.
    for (const auto& row : folder.rows("select 序号,津贴,合计 from dab order by 序号")) {
        // a and b are the two separators. For 000001|950|3100.5, a is 6 and b is 10, which gives
        // key 000001, allowance 950 and total 3100.5.
        size_t a = row.find('|'), b = row.find('|', a + 1);
        result.push_back({row.substr(0, a),
                          {std::stod(row.substr(a + 1, b - a - 1)), std::stod(row.substr(b + 1))}});
    }
    return result;
}

// A money cell must be a number shown with two decimals, compared within 0.0001 to absorb
// floating-point error.
void expectMoney(const XlsxCell& cell, double value, const std::string& where) {
    EXPECT_EQ(cell.kind, XlsxCell::Number) << where;
    EXPECT_NEAR(cell.number, value, 0.0001) << where;
    EXPECT_EQ(cell.numberFormat, "0.00") << where;
}

// Totals are fixed at 3000 before and 3100.5 after, so every row built here shows a total change
// of 100.5.
update::PersonOutcome person(const std::string& key, const std::string& name,
                             const std::string& allowanceBefore,
                             const std::string& allowanceAfter) {
    update::PersonOutcome p;
    p.key = key;
    p.name = name;
    p.allowanceBefore = allowanceBefore;
    p.allowanceAfter = allowanceAfter;
    p.totalBefore = "3000";
    p.totalAfter = "3100.5";
    return p;
}

}  // namespace

// The report of a real run read back from the file, row by row against the database itself.
TEST(ReportWorkbook, OneRowPerPersonInRunOrderAgreeingWithTheDatabase) {
    test::PayrollFolder folder(false);
    sample::writeSample(folder.nativeFolder(), {.persons = 400, .seed = 11});
    auto before = dabMoney(folder);
    std::string path = folder.nativeFolder() + "/津贴更新明细-20240101-000000.xlsx";
    {
        ReportWorkbook book(path);
        WorkbookObserver observer(book);
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        test::RecordingView view;
        update::RunOptions options;
        options.observer = &observer;
        update::runUpdate(connection, view, options);
        // close must succeed. Its two texts are the status and the backup name that the outcome
        // sheet is checked for at the end.
        ASSERT_TRUE(book.close({"津贴更新完毕，全部更新已保存。", "zod.mdb.bak-20240101-000000"}))
            << book.failure();
    }
    auto after = dabMoney(folder);
    auto sheets = test::readXlsx(path);

    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "明细");
    EXPECT_EQ(sheets[1].name, "结果");
    EXPECT_EQ(sheets[2].name, "无标准金额");
    const XlsxSheet& detail = sheets[0];
    EXPECT_EQ(detail.frozenAt, "C2");
    EXPECT_EQ(detail.at(0, Key).text, "序号");
    EXPECT_EQ(detail.at(0, DownMark).text, "津贴减少");
    // One header row, then one row per dab person.
    ASSERT_EQ(detail.rows.size(), before.size() + 1);

    long marked = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const auto& row = detail.rows[i + 1];
        std::string where = "row " + std::to_string(i + 2);
        ASSERT_EQ(row.size(), DownMark + 1u) << where;
        EXPECT_EQ(row[Key].kind, XlsxCell::Text) << where;
        EXPECT_EQ(row[Key].text, before[i].first) << where;  // "000001" keeps its zeros
        EXPECT_EQ(row[Name].kind, XlsxCell::Text) << where;
        expectMoney(row[AllowanceBefore], before[i].second.allowance, where);
        expectMoney(row[AllowanceAfter], after[i].second.allowance, where);
        expectMoney(row[TotalBefore], before[i].second.total, where);
        expectMoney(row[TotalAfter], after[i].second.total, where);
        expectMoney(row[AllowanceChange], after[i].second.allowance - before[i].second.allowance,
                    where);
        // A drop counts only when it exceeds 0.001, so equal amounts are never marked because of
        // floating-point noise.
        bool down = after[i].second.allowance < before[i].second.allowance - 0.001;
        marked += down;
        EXPECT_EQ(row[DownMark].text, down ? "减少" : "") << where;
        // Every cell of a decreased row is filled, and no cell of any other row.
        for (int c = Key; c <= DownMark; ++c)
            EXPECT_EQ(row[c].filled, down) << where << " column " << c;
        EXPECT_EQ(row[LaterChanged].kind, XlsxCell::Number) << where;
    }
    EXPECT_GT(marked, 0);  // the sample has persons whose allowance goes down
    // Not every row may be marked, so a mark that is always set would fail.
    EXPECT_LT(marked, static_cast<long>(before.size()));

    const XlsxSheet& outcome = sheets[1];
    EXPECT_EQ(outcome.at(0, 1).text, "津贴更新完毕，全部更新已保存。");
    // Row 1 of the outcome sheet holds the person count, row 5 the number of marked persons and
    // row 6 the backup name.
    EXPECT_EQ(outcome.at(1, 1).number, static_cast<double>(before.size()));
    EXPECT_EQ(outcome.at(5, 0).text, "津贴减少的人员");
    EXPECT_EQ(outcome.at(5, 1).number, static_cast<double>(marked));
    EXPECT_EQ(outcome.at(6, 1).text, "zod.mdb.bak-20240101-000000");
}

// Texts stay texts whatever they hold, a value that is no amount stays as stored, and the
// categories and positions without an amount are counted by person.
TEST(ReportWorkbook, TextsAmountsAndPositionsWithoutAmount) {
    test::TempFolder temp;
    std::string path = temp / "r.xlsx";
    ReportWorkbook book(path);
    // The name looks like a formula and must come back as plain text, not as something a
    // spreadsheet would evaluate.
    auto a = person("000123", "=SUM(A1:A9)", "1150", "950.00");
    a.classification = {"公务员", "科员"};
    a.standardAmount = "950";
    a.effectiveMonth = update::EffectiveMonthOutcome::Added;
    a.laterChanged = 2;
    // This person has an empty allowance before, the after value abc which is no amount, and a
    // name holding the bytes 0xFF and 0x01.
    auto b = person("0042", std::string("李\xFF\x01四"), "", "abc");
    b.effectiveMonth = update::EffectiveMonthOutcome::NoStandardAmount;
    // The same category and position twice for one person still count once. 事业人员 with an empty
    // position forms a row of its own.
    b.withoutStandard = {{"公务员", "调研员"}, {"公务员", "调研员"}, {"事业人员", ""}};
    auto c = person("7", "王五", "800", "800");
    c.withoutStandard = {{"公务员", "调研员"}};
    for (const auto& p : {a, b, c})
        book.addPerson(p);
    ASSERT_TRUE(book.close({"预览：数据库未作任何改动。", ""})) << book.failure();

    auto sheets = test::readXlsx(path);
    const XlsxSheet& detail = sheets[0];
    EXPECT_EQ(detail.at(1, Key).text, "000123");
    EXPECT_EQ(detail.at(1, Key).numberFormat, "@");
    EXPECT_EQ(detail.at(1, Name).kind, XlsxCell::Text);
    EXPECT_EQ(detail.at(1, Name).text, "=SUM(A1:A9)");
    EXPECT_EQ(detail.at(1, Category).text, "公务员");
    EXPECT_EQ(detail.at(1, Position).text, "科员");
    expectMoney(detail.at(1, StandardAmount), 950, "standard");
    EXPECT_EQ(detail.at(1, Action).text, "新增2010.07记录");
    // 3100.5 minus 3000, from the helper's fixed totals.
    expectMoney(detail.at(1, TotalChange), 100.5, "total change");
    EXPECT_EQ(detail.at(1, LaterChanged).number, 2);
    // 1150 down to 950.00 is a decrease, so the mark is set.
    EXPECT_EQ(detail.at(1, DownMark).text, "减少");

    EXPECT_EQ(detail.at(2, Key).text, "0042");
    // Each of the two bytes comes back as the same three-byte sequence, never as the raw byte.
    EXPECT_EQ(detail.at(2, Name).text, "李\xEF\xBF\xBD\xEF\xBF\xBD四");
    // With an empty before and abc after, the before cell stays blank, abc is kept as text, and
    // the change cell is blank because no difference can be computed.
    EXPECT_EQ(detail.at(2, AllowanceBefore).kind, XlsxCell::Blank);
    EXPECT_EQ(detail.at(2, AllowanceAfter).text, "abc");
    EXPECT_EQ(detail.at(2, AllowanceChange).kind, XlsxCell::Blank);
    EXPECT_EQ(detail.at(2, Action).text, "无标准金额");
    // With no numeric change there is no decrease, so the row gets no mark and no fill.
    EXPECT_EQ(detail.at(2, DownMark).kind, XlsxCell::Blank);
    EXPECT_FALSE(detail.at(2, Key).filled);

    // 800 to 800 gives a change written as the number 0, and no mark.
    EXPECT_EQ(detail.at(3, AllowanceChange).number, 0);
    EXPECT_EQ(detail.at(3, DownMark).kind, XlsxCell::Blank);

    EXPECT_EQ(sheets[1].at(0, 1).text, "预览：数据库未作任何改动。");
    // The empty backup name passed to close shows as 未做备份.
    EXPECT_EQ(sheets[1].at(6, 1).text, "未做备份");
    const XlsxSheet& without = sheets[2];
    // A header and two category rows. 事业人员 comes first although 公务员 was added first.
    ASSERT_EQ(without.rows.size(), 3u);
    EXPECT_EQ(without.at(1, 0).text, "事业人员");
    EXPECT_EQ(without.at(1, 1).kind, XlsxCell::Blank);
    EXPECT_EQ(without.at(1, 2).number, 1);
    EXPECT_EQ(without.at(2, 0).text, "公务员");
    EXPECT_EQ(without.at(2, 1).text, "调研员");
    // Person b gives 公务员 调研员 twice and person c once more, so the count of 2 is by person.
    EXPECT_EQ(without.at(2, 2).number, 2);  // persons, not records
}

// A medium that fills up while rows are written, or a folder gone before the file is written:
// the report says it is incomplete instead of claiming a whole file.
TEST(ReportWorkbook, AFailedWriteIsReported) {
    test::TempFolder temp;
    {
        ReportWorkbook book(temp / "full.xlsx");
        {
            // The limit is lifted before close, so close must still report the failure met while
            // the 2000 rows were written.
            test::FileSizeLimit full(64 * 1024);
            for (int i = 0; i < 2000; ++i)
                book.addPerson(person(std::to_string(100000 + i), "某某某", "1000", "1100"));
        }
        EXPECT_FALSE(book.close({"完毕", ""}));
        EXPECT_NE(book.failure(), "");
    }
    // The folder exists when the book is made and is removed before close, so the file cannot be
    // written there.
    std::filesystem::create_directory(temp / "gone");
    ReportWorkbook book(temp / "gone/r.xlsx");
    book.addPerson(person("1", "某", "1", "2"));
    std::filesystem::remove_all(temp / "gone");
    EXPECT_FALSE(book.close({"完毕", ""}));
    EXPECT_NE(book.failure(), "");
}
