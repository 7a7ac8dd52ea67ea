#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "db/ModSQL.h"
#include "platform/RuntimeError.h"
#include "platform/StatementShape.h"

using namespace talvo;
using namespace talvo::ModSQL;

using Pieces = std::vector<std::string>;

TEST(SplitText, CutsAtEachDelimiter) {
    struct Case {
        std::string text;
        int count;
        std::optional<Pieces> pieces;
    } cases[] = {
        {"a,b", 2, Pieces{"a", "b"}},
        {"a,b,", 2, Pieces{"a", "b"}},
        {"a,,b", 3, Pieces{"a", "", "b"}},
        {",a", 2, Pieces{"", "a"}},
        {",", 1, Pieces{""}},
        {",,", 2, Pieces{"", ""}},
        {"执行年月,执行文号", 2, Pieces{"执行年月", "执行文号"}},
        {"津贴补贴,合计 ", 2, Pieces{"津贴补贴", "合计 "}},
        {"abc", 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountPieces(c.text, ","), c.count) << c.text;
        EXPECT_EQ(SplitText(c.text, ","), c.pieces) << c.text;
    }
}

TEST(SplitText, SixteenBitPositionsOverflow) {
    std::string longName(32767, 'x');
    EXPECT_EQ(CountPieces(longName.substr(1) + ",b", ","), 2);
    try {
        CountPieces(longName + ",b", ",");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::Overflow);
    }
}

TEST(Builders, WorkedExamples) {
    EXPECT_EQ(BuildInsertSQL("jtwj", "执行年月,执行文号", {"2010.07", "rize[2011]01z"}),
              "Insert into jtwj(执行年月,执行文号) Values ('2010.07','rize[2011]01z')");
    EXPECT_EQ(BuildUpdateSQL("dab", "序号='12'", "津贴,合计", {"980.00", "2380.00"}),
              "Update dab Set 津贴='980.00',合计='2380.00' Where 序号='12'");
    EXPECT_EQ(BuildUpdateSQL("gzbd", "x=1", "津贴补贴,合计 ", {"950", "3350.00"}),
              "Update gzbd Set 津贴补贴='950',合计='3350.00' Where x=1");
    EXPECT_EQ(BuildInsertSQL("t", "a,b,c,d,e",
                             {"x  ", Variant(true), Variant::integer(5), Variant::null(),
                              Variant(DateTime{2010, 7, 1, 8, 30, 0})}),
              "Insert into t(a,b,c,d,e) Values ('x',1,5,NULL,'07-01-2010 08:30:00')");
    EXPECT_EQ(BuildInsertSQL(" jtbt ", " 执行年月 , 职务类别,职务,津贴金额",
                             {"2010.07", "公务员", "省部级", ""}),
              "Insert into jtbt(执行年月,职务类别,职务,津贴金额) Values "
              "('2010.07','公务员','省部级','')");
}

TEST(Builders, InputsThatDoNotFitGiveTheEmptyText) {
    EXPECT_EQ(BuildInsertSQL("t", "a", {"x"}), "");
    EXPECT_EQ(BuildUpdateSQL("t", "1=1", "a", {"x"}), "");
    EXPECT_EQ(BuildInsertSQL("t", "a,b", {"x", "y", "z"}), "");
    EXPECT_EQ(BuildUpdateSQL("t", "1=1", "a,b,c", {"x", "y"}), "");
}

TEST(Builders, EachKindIsWrittenAsItsLiteral) {
    struct Case {
        Variant value;
        const char* literal;
    } cases[] = {
        {Variant("  lead"), "'  lead'"},
        {Variant("trail   "), "'trail'"},
        {Variant(false), "0"},
        {Variant::null(), "NULL"},
        {Variant(), "NULL"},
        {Variant::longValue(-70000), "-70000"},
        {Variant::doubleValue(1470.5), "1470.5"},
        {Variant::single(2.5f), "2.5"},
        {Variant::currency(9.99), "9.99"},
        {Variant::decimal(12), "12"},
        {Variant(DateTime{2011, 12, 31, 23, 59, 5}), "'12-31-2011 23:59:05'"},
        // Decided beyond the original: quotes are doubled, bytes keep their value.
        {Variant("O'Brien"), "'O''Brien'"},
        {Variant("'); drop table dab; --"), "'''); drop table dab; --'"},
        {Variant::byte(7), "7"},
        // every digit, and plain digits for a whole number
        {Variant::decimalInteger(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Variant::doubleValue(1.2345678901234568e17), "123456789012345680"},
        {Variant::doubleValue(1e22), "10000000000000000000000"},
        {Variant::doubleValue(-1.5e-7), "-0.00000015"},
        {Variant::doubleValue(0.1 + 0.2), "0.30000000000000004"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sqlLiteral(c.value), c.literal) << c.literal;
    EXPECT_EQ(BuildUpdateSQL("dab", "  序号='1'  ", "a,b", {Variant("it's"), Variant::byte(255)}),
              "Update dab Set a='it''s',b=255 Where   序号='1'  ");
}

// The run executes the builders' statements by their shape and values: they must be the very
// shape and values the connection would find in the logged text, or the engine would run
// another statement than the one logged.
TEST(Builders, TheShapeAndValuesAreThoseOfTheText) {
    const ModSQL::ValueArray values = {Variant("O'Brien  "),
                                       Variant(DateTime{2011, 12, 31, 23, 59, 5}),
                                       Variant(true),
                                       Variant::null(),
                                       Variant::longValue(-70000),
                                       Variant::doubleValue(-1.5e-7),
                                       Variant::decimal(12),
                                       Variant("?:@$ -- /* 'x'")};
    const std::string fields = "a,b,c,d,e,f,g,h";
    SqlText where = SqlText("序号=").appendQuoted("it's").append("and n=3");
    for (const SqlText& sql : {InsertStatement(" gzbd ", fields, values),
                               UpdateStatement("dab", where, fields, values)}) {
        StatementShape found = statementShape(sql.text());
        ASSERT_TRUE(found.shared) << sql.text();
        EXPECT_EQ(sql.shape(), found.sql);
        EXPECT_EQ(sql.values(), found.literals);
    }
    EXPECT_EQ(InsertStatement("t", "a,b", {Variant("x"), Variant::longValue(1)}).text(),
              BuildInsertSQL("t", "a,b", {Variant("x"), Variant::longValue(1)}));
    EXPECT_EQ(UpdateStatement("t", where, "a,b", values).text(), "");
}

// The engine does not always read a decimal text as the nearest number: "0.1281468258239329",
// the shortest text of 0.1281468258239329, reads one unit in the last place off. A literal
// must read back as the very number held.
TEST(Builders, NumbersReadBackAsTheNumberHeld) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    auto engineReads = [db](const std::string& literal) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, ("select " + literal).c_str(), -1, &statement, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
        double value = sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    for (double value : {1.281468258239329e-01, 1.806240900350531e-04, -3.299609607468118e+01,
                         3.055939569094335e-04, 0.1 + 0.2, 9.99, DBL_MAX, -DBL_TRUE_MIN,
                         1.2345678901234568e17, 1e22}) {
        std::string literal = sqlLiteral(Variant::doubleValue(value));
        double read = engineReads(literal);
        EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0) << literal;
        EXPECT_EQ(literal.find_first_of("eE"), std::string::npos) << literal;
    }
    sqlite3_close(db);
    for (double value : {HUGE_VAL, -HUGE_VAL}) {
        try {
            sqlLiteral(Variant::doubleValue(value));
            FAIL() << value;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::Overflow);
        }
    }
}

TEST(NullToDefault, ReplacesNullOnly) {
    EXPECT_EQ(NullToDefault(Variant::null(), Variant::integer(0)), Variant::integer(0));
    EXPECT_EQ(NullToDefault(Variant(""), Variant::integer(0)), Variant(""));
    EXPECT_EQ(NullToDefault(Variant(), Variant::integer(0)), Variant());
    EXPECT_EQ(NullToDefault(Variant::longValue(0), Variant("x")), Variant::longValue(0));
}
