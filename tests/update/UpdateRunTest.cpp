/*
 * Pins the update run's arithmetic and SQL text on small hand-built payroll databases. The
 * UpdateRun fixture inserts dab persons and gzbd change records, then runs update::runUpdate on a
 * fresh connection that logs every statement. It reads back gzbd records and dab amounts as
 * pipe-joined rows. Tests check both the stored values and the logged statements, so the statement
 * wording is fixed as well as the results. The worked numbers follow one pattern: the new total is
 * the source total minus its allowance plus the standard, and dab's allowance is that total minus
 * post and scale pay.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::ChangeRecord;
using talvo::test::PayrollFolder;
using talvo::test::RecordingView;

namespace {

using Rows = std::vector<std::string>;

// A payroll database, the update run on it, and what it executed.
class UpdateRun : public ::testing::Test {
  protected:
    // Both amounts are inserted as '0', and the name "<NULL>" stores SQL NULL. Only the key goes
    // through quote(), so names must not contain single quotes.
    void person(const std::string& key, const std::string& name = "张三") {
        folder.exec("INSERT INTO dab (序号,姓名,津贴,合计) VALUES ('" + quote(key) + "'," +
                    (name == "<NULL>" ? "NULL" : "'" + name + "'") + ",'0','0')");
    }
    void record(const ChangeRecord& r) { folder.exec(test::insertChangeRecordSql(r)); }

    update::RunSummary run() {
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        executed.clear();
        // The log is cleared and attached before runUpdate, so executed holds only this run's
        // statements, in order.
        connection.setStatementLog([this](std::string_view text) { executed.emplace_back(text); });
        return update::runUpdate(connection, view);
    }
    bool executedText(const std::string& text) const {
        return std::find(executed.begin(), executed.end(), text) != executed.end();
    }
    // Sorted by month, then insertion order, so a record the run adds comes after older records of
    // the same month.
    Rows records(const std::string& key) const {
        return folder.rows(
            "select 变化原因,执行年月,职务,津贴补贴,合计,月增资,审批年月 from gzbd where 序号='" +
            quote(key) + "' order by 执行年月,rowid");
    }
    std::string dab(const std::string& key) const {
        return folder.value("select 津贴,合计 from dab where 序号='" + quote(key) + "'");
    }
    // Doubles each single quote so the text stays inside an SQL literal; 12'A becomes 12''A.
    static std::string quote(const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out;
    }

    PayrollFolder folder;
    RecordingView view;
    // Statement texts in execution order; tests look them up whole or by index.
    std::vector<std::string> executed;
};

}  // namespace

TEST_F(UpdateRun, EffectiveMonthWorkedExample) {
    person("12");
    record({"12", "调资", "2009.10", "公务员", "科员", "3000.00", "800", "1000", "500"});
    update::RunSummary summary = run();
    // With a standard of 950: other pay is 3000 - 800 = 2200, the new total is 2200 + 950 =
    // 3150.00, the increase is 3150 - 3000 = 150.00, and dab's allowance is 3150 - 1000 - 500 =
    // 1650.00.
    EXPECT_EQ(records("12"), (Rows{"调资|2009.10|科员|800|3000.00|0.00|2009.10",
                                   "津贴补贴|2010.07|科员|950|3150.00|150.00|"}));
    EXPECT_EQ(dab("12"), "1650.00|3150.00");
    EXPECT_TRUE(executedText(
        "Insert into "
        "gzbd(序号,单位编号,所属单位,变化原因,执行年月,职务类别,职务,非领导,特殊岗位,级别,档次,"
        "岗位工资,薪级工资,教护,房贴,津贴补贴,特殊津贴1,特殊津贴2,特殊津贴3,边远津贴,合计,月增资,"
        "审批年月) "
        "Values "
        "('12','0101','澄岚市财政局','津贴补贴','2010.07','公务员','科员','','','十九级','3','1000'"
        ","
        "'500','0','150','950','0','0','0','0','3150.00','150.00','')"));
    EXPECT_TRUE(executedText("Update dab Set 津贴='1650.00',合计='3150.00' Where 序号='12'"));
    // The effective-month lookup orders by month and then by amount.
    EXPECT_TRUE(executedText(
        "select * from jtbt where 职务类别='公务员' and 职务='科员' order by 执行年月,津贴金额"));
    EXPECT_EQ(summary.strSQL, "Update dab Set 津贴='1650.00',合计='3150.00' Where 序号='12'");
}

// With only a record after 2010.07, nothing is added and that record is corrected in place: 3200 -
// 800 + 950 = 3350.00, and dab's allowance is 3350 - 1000 - 600 = 1750.00.
TEST_F(UpdateRun, CarryForwardWorkedExample) {
    person("12");
    record({"12", "津贴补贴", "2011.01", "公务员", "科员", "3200.00", "800", "1000", "600"});
    run();
    EXPECT_TRUE(
        executedText("Update gzbd Set 津贴补贴='950',合计='3350.00' Where 变化原因='津贴补贴'and "
                     "执行年月='2011.01'and 序号='12'"));
    EXPECT_TRUE(executedText("Update dab Set 津贴='1750.00',合计='3350.00' Where 序号='12'"));
    // The carry-forward lookup orders by month alone, unlike the effective-month one.
    EXPECT_TRUE(executedText(
        "select * from jtbt where 职务类别='公务员' and 职务='科员' order by 执行年月"));
    EXPECT_EQ(records("12"), Rows{"津贴补贴|2011.01|科员|950|3350.00|0.00|2011.01"});
    EXPECT_EQ(dab("12"), "1750.00|3350.00");
}

// One source record up to 2010.07 and what the new 2010.07 record and dab become.
TEST_F(UpdateRun, AllowanceCalculationCases) {
    // Each case gets its own person key, so all cases go through one run and are checked
    // afterwards.
    struct Case {
        ChangeRecord source;
        std::string added;  // 津贴补贴|合计|月增资 of the new record, or "" for none
        std::string dab;
    } cases[] = {
        // 3000 total, 800 allowance, 1000 post, 500 scale, standard 1470
        {{"a", "调资", "2010.01", "公务员", "副厅局级", "3000.00", "800", "1000", "500"},
         "1470|3670.00|670.00",
         "2170.00|3670.00"},
        // a Null allowance counts as 0: other pay is the whole total
        {{"b", "调资", "2010.01", "公务员", "科员", "3000.00", "<NULL>", "1000", "500"},
         "950|3950.00|950.00",
         "2450.00|3950.00"},
        {{"c", "调资", "2010.01", "公务员", "科员", "3000.00", "800", "<NULL>", "<NULL>"},
         "950|3150.00|150.00",
         "3150.00|3150.00"},
        // the position is trimmed for the lookup, copied as stored (the builder trims trailing
        // blanks)
        {{"d", "调资", "2010.01", "机关技工", "技师  ", "2500", "700", "600", "400"},
         "1030|2830.00|330.00",
         "1830.00|2830.00"},
        // cents: other pay (2200.005, held as 2200.00499…) rounds up before the sum; the base
        // pay rounds to 0.01 and the sum is rounded again
        {{"e", "调资", "2010.01", "机关普工", "普工", "2200.006", "0.001", "0.004", "0.0049"},
         "890|3090.01|890.00",
         "3090.00|3090.01"},
        // "1,470" reads as 1
        {{"f", "调资", "2010.01", "公务员", "办事员", "1,470", "0", "0", "0"},
         "910|911.00|910.00",
         "911.00|911.00"},
        // no amount: the trainee periods, the top civil-servant grades, other categories
        {{"g", "调资", "2010.01", "公务员", "", "3000", "800", "1000", "500"}, "", "0|0"},
        {{"h", "调资", "2010.01", "机关技工", " ", "3000", "800", "1000", "500"}, "", "0|0"},
        {{"i", "调资", "2010.01", "机关普工", "", "3000", "800", "1000", "500"}, "", "0|0"},
        {{"j", "调资", "2010.01", "公务员", "省部级", "3000", "800", "1000", "500"}, "", "0|0"},
        {{"k", "调资", "2010.01", "公务员", "厅局级", "3000", "800", "1000", "500"}, "", "0|0"},
        {{"l", "调资", "2010.01", "事业人员", "", "3000", "800", "1000", "500"}, "", "0|0"},
        {{"m", "调资", "2010.01", "公务员", "调研员", "3000", "800", "1000", "500"}, "", "0|0"},
    };
    // Case a: 3000 - 800 + 1470 = 3670.00 with increase 670.00, and dab 3670 - 1500 = 2170.00. In
    // case b, 950 is added to the full 3000. In case c, the null post and scale leave dab's
    // allowance equal to the whole total, 3150.00.
    for (const auto& c : cases) {
        person(c.source.key);
        record(c.source);
    }
    run();
    // Case e: 2200.006 - 0.001 rounds to 2200.01, plus 890 gives 3090.01; post plus scale is
    // 0.0089, which rounds to 0.01, so dab's allowance is 3090.00. Case f: 1 + 910 = 911.00.
    for (const auto& c : cases) {
        std::string added =
            folder.value("select 津贴补贴||'|'||合计||'|'||月增资 from gzbd where 序号='" +
                         c.source.key + "' and 执行年月='2010.07'");
        EXPECT_EQ(added, c.added.empty() ? "<no row>" : c.added) << c.source.key;
        EXPECT_EQ(dab(c.source.key), c.dab) << c.source.key;
    }
    // the fallback term serves the lookup only
    EXPECT_TRUE(executedText(
        "select * from jtbt where 职务类别='公务员' and 职务='试用期' order by 执行年月,津贴金额"));
    // A blank position is looked up under a fallback term for its category; 事业人员 has none and is
    // queried with an empty position.
    EXPECT_TRUE(
        executedText("select * from jtbt where 职务类别='机关技工' and 职务='学徒期' order by "
                     "执行年月,津贴金额"));
    EXPECT_TRUE(
        executedText("select * from jtbt where 职务类别='机关普工' and 职务='熟练期' order by "
                     "执行年月,津贴金额"));
    EXPECT_TRUE(executedText(
        "select * from jtbt where 职务类别='事业人员' and 职务='' order by 执行年月,津贴金额"));
    EXPECT_EQ(folder.value("select 职务 from gzbd where 序号='d' and 执行年月='2010.07'"), "技师");
}

// For person 1, 3100 beats 2900 as the source and the 2009.01 record is ignored, giving 3100 - 800
// + 950 = 3250.00.
TEST_F(UpdateRun, WhichRecordIsTheSourceAndWhichAreLater) {
    // two records in the latest month: the higher val(合计) is the source
    person("1");
    record({"1", "调资", "2010.03", "公务员", "科员", "2900", "800", "1000", "500"});
    record({"1", "晋升", "2010.03", "公务员", "科员", "3100", "800", "1000", "500"});
    record({"1", "调资", "2009.01", "公务员", "科员", "9999", "800", "1000", "500"});
    // a record of 2010.07 with another reason is the source; the new one becomes a second record
    person("2");
    record({"2", "调资", "2010.07", "公务员", "科员", "3000", "800", "1000", "500"});
    // "2010.7" sorts after "2010.07": a later record, not a source
    person("3");
    record({"3", "调资", "2010.7", "公务员", "科员", "3000", "800", "1000", "500"});
    // records only after 2010.07: nothing is added, the later ones are corrected
    person("4");
    record({"4", "调资", "2010.08", "公务员", "科员", "3000", "800", "1000", "500"});
    record({"4", "调资", "2011.01", "公务员", "乡科级", "3500", "900", "1200", "600"});
    // a 2010.07 "津贴补贴" record present: not added again, dab not written by that step
    person("5");
    record({"5", "调资", "2010.01", "公务员", "科员", "3000", "800", "1000", "500"});
    record({"5", "津贴补贴", "2010.07", "公务员", "科员", "1234", "1", "1000", "500"});
    run();

    EXPECT_EQ(folder.value("select 合计 from gzbd where 序号='1' and 执行年月='2010.07'"),
              "3250.00");
    EXPECT_EQ(records("2"), (Rows{"调资|2010.07|科员|800|3000|0.00|2010.07",
                                  "津贴补贴|2010.07|科员|950|3150.00|150.00|"}));
    // Corrected in place to 3150.00, and dab follows it; no 2010.07 record is added.
    EXPECT_EQ(records("3"), Rows{"调资|2010.7|科员|950|3150.00|0.00|2010.7"});
    EXPECT_EQ(dab("3"), "1650.00|3150.00");
    // The standard for 乡科级 is 1080: 3500 - 900 + 1080 = 3680.00, and dab's allowance is 3680 -
    // 1200 - 600 = 1880.00.
    EXPECT_EQ(records("4"), (Rows{"调资|2010.08|科员|950|3150.00|0.00|2010.08",
                                  "调资|2011.01|乡科级|1080|3680.00|0.00|2011.01"}));
    EXPECT_EQ(dab("4"), "1880.00|3680.00");  // the latest corrected record
    EXPECT_EQ(records("5"), (Rows{"调资|2010.01|科员|800|3000|0.00|2010.01",
                                  "津贴补贴|2010.07|科员|1|1234|0.00|2010.07"}));
    // dab keeps the '0' amounts that person() inserted.
    EXPECT_EQ(dab("5"), "0|0");
}

// Both rows share key, month and reason. The 办事员 standard of 910 gives 4000 - 800 + 910 = 4110.00,
// and dab gets 4110 - 1500 = 2610.00.
TEST_F(UpdateRun, SameMonthAndReasonLaterRecordsAreRewrittenTogether) {
    person("1");
    record({"1", "调资", "2011.05", "公务员", "科员", "3000", "800", "1000", "500"});
    record({"1", "调资", "2011.05", "公务员", "办事员", "4000", "800", "1000", "500"});
    run();
    // each UPDATE rewrites both rows; the last in walk order (higher total) wins
    EXPECT_EQ(folder.rows("select 津贴补贴,合计 from gzbd where 序号='1' order by rowid"),
              (Rows{"910|4110.00", "910|4110.00"}));
    EXPECT_EQ(dab("1"), "2610.00|4110.00");
}

// The added 2011.01 amount of 1470.5 is used even for the 2010.07 record: 3000 - 800 + 1470.5 =
// 3670.50, with increase 670.50.
TEST_F(UpdateRun, ALaterStandardMonthWinsForEveryRecord) {
    folder.exec("INSERT INTO jtbt VALUES ('2011.01','公务员','科员','1470.5')");
    person("1");
    record({"1", "调资", "2010.01", "公务员", "科员", "3000.00", "800", "1000", "500"});
    record({"1", "调资", "2012.01", "公务员", "科员", "3000.00", "800", "1000", "500"});
    run();
    EXPECT_EQ(records("1"), (Rows{"调资|2010.01|科员|800|3000.00|0.00|2010.01",
                                  "津贴补贴|2010.07|科员|1470.5|3670.50|670.50|",
                                  "调资|2012.01|科员|1470.5|3670.50|0.00|2012.01"}));
}

// Quotes in keys, reasons and positions must be doubled in every statement; person 13's position
// finds no standard.
TEST_F(UpdateRun, QuotesInKeysAndPositionsStayInsideTheirLiterals) {
    person("12'A");
    record({"12'A", "调资", "2010.01", "公务员", "科员", "3000.00", "800", "1000", "500"});
    record({"12'A", "O'Neil", "2011.03", "公务员", "科员", "3000.00", "800", "1000", "500"});
    person("13");
    record({"13", "调资", "2010.01", "公务员", "科员' or '1'='1", "3000.00", "800", "1000", "500"});
    run();
    EXPECT_EQ(records("12'A"), (Rows{"调资|2010.01|科员|800|3000.00|0.00|2010.01",
                                     "津贴补贴|2010.07|科员|950|3150.00|150.00|",
                                     "O'Neil|2011.03|科员|950|3150.00|0.00|2011.03"}));
    EXPECT_EQ(dab("12'A"), "1650.00|3150.00");
    EXPECT_EQ(records("13").size(), 1u);  // no standard for that position: nothing added
    EXPECT_TRUE(
        executedText("select * from jtbt where 职务类别='公务员' and 职务='科员'' or ''1''=''1' "
                     "order by 执行年月,津贴金额"));
}

// " 2 " sorts before "1" because a space precedes the digits, so it is walked first; captions show
// trimmed names, and a NULL name shows as empty.
TEST_F(UpdateRun, TheDriverWalksEveryPersonInKeyOrder) {
    person(" 2 ", "  李四 ");
    person("1", "<NULL>");
    person("3", "王五");
    record({"2", "调资", "2010.01", "公务员", "科员", "3000.00", "800", "1000", "500"});
    auto summary = run();
    EXPECT_TRUE(view.statusShown);
    EXPECT_EQ(view.captions, (Rows{"正在更新津贴标准.......", "正在更新“李四”的工资......",
                                   "正在更新“”的工资......", "正在更新“王五”的工资......",
                                   "津贴更新完毕，请检查！"}));
    // The maximum is the person count, and each person moves the value on by one.
    EXPECT_EQ(view.max, 3);
    EXPECT_EQ(view.values, (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(view.progressHidden);
    EXPECT_TRUE(view.startDisabled);
    EXPECT_EQ(summary.persons, 3);
    // The record keyed '2' matches the trimmed key of " 2 ", so exactly one record is added.
    EXPECT_EQ(summary.recordsAdded, 1);
    // the trimmed key in queries, the source's own key in the new record
    EXPECT_TRUE(executedText(
        "select * from gzbd where 序号='2' and 执行年月='2010.07'and 变化原因='津贴补贴'"));
    EXPECT_EQ(dab(" 2 "), "0|0");  // where 序号='2' does not match ' 2 '
    EXPECT_EQ(folder.value("select count(*) from gzbd where 序号='2' and 执行年月='2010.07'"), "1");
}

TEST_F(UpdateRun, AnEmptyPersonnelTableStillGetsTheDocumentAndStandard) {
    folder.exec("INSERT INTO jtwj VALUES ('2010.07','old number'),('2009.01','other')");
    run();
    EXPECT_EQ(view.captions, (Rows{"正在更新津贴标准.......", "津贴更新完毕，请检查！"}));
    // With no persons, the maximum stays 100 and no progress value is ever set.
    EXPECT_EQ(view.max, 100);
    EXPECT_TRUE(view.values.empty());
    EXPECT_TRUE(view.progressHidden);
    EXPECT_TRUE(view.startDisabled);
    EXPECT_EQ(folder.rows("select * from jtwj order by 执行年月"),
              (Rows{"2009.01|other", "2010.07|rize[2011]01z"}));
    EXPECT_EQ(folder.value("select count(*) from jtbt where 执行年月='2010.07'"), "19");
    EXPECT_EQ(folder.rows(
                  "select 职务,津贴金额 from jtbt where 职务类别='公务员' order by rowid limit 4"),
              (Rows{"省部级|", "副省部级|", "厅局级|", "副厅局级|1470"}));
    // The delete is at index 0 and the jtwj insert at 1. The 19 standard inserts fill 2 through
    // 20, with 副厅局级, the fourth, at 5. The personnel select is at 21.
    EXPECT_EQ(executed.at(0), "delete * from jtwj where 执行年月='2010.07'");
    EXPECT_EQ(executed.at(1),
              "Insert into jtwj(执行年月,执行文号) Values ('2010.07','rize[2011]01z')");
    EXPECT_EQ(executed.at(2),
              "Insert into jtbt(执行年月,职务类别,职务,津贴金额) Values "
              "('2010.07','公务员','省部级','')");
    EXPECT_EQ(executed.at(5),
              "Insert into jtbt(执行年月,职务类别,职务,津贴金额) Values "
              "('2010.07','公务员','副厅局级','1470')");
    EXPECT_EQ(executed.at(21), "select * from dab order by 序号");
}

// A rerun must leave gzbd and dab unchanged. jtwj keeps a single 2010.07 row because it is deleted
// before the insert.
TEST_F(UpdateRun, ASecondRunChangesNothingButTheStandardRows) {
    for (const char* key : {"1", "2", "3"})
        person(key);
    record({"1", "调资", "2010.01", "公务员", "科员", "3000.00", "800", "1000", "500"});
    record({"1", "调资", "2011.01", "公务员", "县处级", "3600.00", "800", "1100", "600"});
    record({"2", "调资", "2012.01", "机关技工", "技师", "2600", "700", "700", "500"});
    record({"3", "调资", "2008.01", "机关普工", "普工", "2000", "<NULL>", "600", "400"});
    run();
    auto first = folder.rows("select * from gzbd order by rowid");
    auto firstDab = folder.rows("select * from dab order by rowid");
    run();
    EXPECT_EQ(folder.rows("select * from gzbd order by rowid"), first);
    EXPECT_EQ(folder.rows("select * from dab order by rowid"), firstDab);
    EXPECT_EQ(folder.value("select count(*) from jtwj where 执行年月='2010.07'"), "1");
    // 38 is twice the 19 standard rows that one run inserts for 2010.07.
    EXPECT_EQ(folder.value("select count(*) from jtbt"), "38");
}
