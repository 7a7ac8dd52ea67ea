/*
 * Tests ModSQL's text splitting and its statement builders. SplitText and CountPieces cut a list
 * at a delimiter. BuildInsertSQL and BuildUpdateSQL pair a comma list of field names with values
 * and return an SqlText holding three views of one statement. text() has each value inlined as
 * sqlLiteral writes it, shape() has a ? per bound value, and values() holds what is bound in
 * placeholder order. The tests fix the literal for each Variant kind, show that bound numbers keep
 * every bit, and show that inputs that do not line up give empty text.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "db/ModSQL.h"
#include "platform/RuntimeError.h"

using namespace talvo;
using namespace talvo::ModSQL;

using Pieces = std::vector<std::string>;

// Each delimiter closes one piece, and any text after the last delimiter is a further piece. So
// "a,b," gives 2 pieces and "," gives one empty piece. Text without the delimiter counts 0 and
// splits to nullopt, not to a single piece. Spaces inside a piece ("合计 ") are kept.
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

// The comma after 32767 x's sits at 1-based position 32768, beyond a signed 16-bit position, so
// counting raises Overflow. One x fewer puts it at 32767, which still counts.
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

// Table and field names are trimmed (" jtbt ", " 执行年月 "), and text values lose trailing spaces ("x
// " becomes 'x'). true is written as 1, null as NULL, and a DateTime as month-day-year with a
// 24-hour time.
TEST(Builders, WorkedExamples) {
    EXPECT_EQ(BuildInsertSQL("jtwj", "执行年月,执行文号", {"2010.07", "rize[2011]01z"}).text(),
              "Insert into jtwj(执行年月,执行文号) Values ('2010.07','rize[2011]01z')");
    EXPECT_EQ(
        BuildUpdateSQL("dab", SqlText("序号='12'"), "津贴,合计", {"980.00", "2380.00"}).text(),
        "Update dab Set 津贴='980.00',合计='2380.00' Where 序号='12'");
    EXPECT_EQ(BuildUpdateSQL("gzbd", SqlText("x=1"), "津贴补贴,合计 ", {"950", "3350.00"}).text(),
              "Update gzbd Set 津贴补贴='950',合计='3350.00' Where x=1");
    EXPECT_EQ(BuildInsertSQL("t", "a,b,c,d,e",
                             {"x  ", Variant(true), Variant::integer(5), Variant::null(),
                              Variant(DateTime{2010, 7, 1, 8, 30, 0})})
                  .text(),
              "Insert into t(a,b,c,d,e) Values ('x',1,5,NULL,'07-01-2010 08:30:00')");
    EXPECT_EQ(BuildInsertSQL(" jtbt ", " 执行年月 , 职务类别,职务,津贴金额",
                             {"2010.07", "公务员", "省部级", ""})
                  .text(),
              "Insert into jtbt(执行年月,职务类别,职务,津贴金额) Values "
              "('2010.07','公务员','省部级','')");
}

// A lone field "a" has no comma, so CountPieces gives 0 and there is nothing to pair. Field and
// value counts that differ also give empty text, never a partial statement.
TEST(Builders, InputsThatDoNotFitGiveTheEmptyText) {
    EXPECT_EQ(BuildInsertSQL("t", "a", {"x"}).text(), "");
    EXPECT_EQ(BuildUpdateSQL("t", SqlText("1=1"), "a", {"x"}).text(), "");
    EXPECT_EQ(BuildInsertSQL("t", "a,b", {"x", "y", "z"}).text(), "");
    EXPECT_EQ(BuildUpdateSQL("t", SqlText("1=1"), "a,b,c", {"x", "y"}).text(), "");
}

// Text keeps leading spaces and loses trailing ones, and single quotes are doubled. Floating
// values are written in plain digits that carry every significant digit. A stored yes/no is
// written as the number stored, so -1 stays -1, and bytes become an X'..' hex literal.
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
        // a yes/no value as the number stored for it; bytes as a BLOB literal
        {Variant::storedBoolean(-1), "-1"},
        {Variant::storedBoolean(1), "1"},
        {Variant::storedBoolean(0), "0"},
        {Variant::blob(std::string("\xff\0'", 3)), "X'FF0027'"},
        {Variant::blob(""), "X''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sqlLiteral(c.value), c.literal) << c.literal;
    // The where clause is appended exactly as given, surrounding spaces included, while the values
    // in it are written by the same rules.
    EXPECT_EQ(
        BuildUpdateSQL("dab", SqlText("  序号='1'  "), "a,b", {Variant("it's"), Variant::byte(255)})
            .text(),
        "Update dab Set a='it''s',b=255 Where   序号='1'  ");
}

// The run executes the builders' statements by their shape, each value bound as it is: a text
// as the text between its quotes, a whole number as itself, another number as the very number
// held, bytes as a BLOB.
TEST(Builders, EachValueIsBoundAsItIs) {
    // There are eleven values but only ten bound, because NULL is written into the shape itself
    // and takes no placeholder. The date is bound as its text, true as 1, and decimal(12) as 12.0.
    // single(0.1f) is bound as the double 0.1 that its text reads as, not as the widened float.
    const ModSQL::ValueArray values = {Variant("O'Brien  "),
                                       Variant(DateTime{2011, 12, 31, 23, 59, 5}),
                                       Variant(true),
                                       Variant::null(),
                                       Variant::longValue(-70000),
                                       Variant::doubleValue(-1.5e-7),
                                       Variant::decimal(12),
                                       Variant::single(0.1f),
                                       Variant::storedBoolean(-1),
                                       Variant::blob("\x01"),
                                       Variant("?:@$ -- /* 'x'")};
    const std::vector<BoundValue> bound = {std::string("O'Brien"),
                                           std::string("12-31-2011 23:59:05"),
                                           std::int64_t{1},
                                           std::int64_t{-70000},
                                           -1.5e-7,
                                           12.0,
                                           0.1,
                                           std::int64_t{-1},
                                           Blob{"\x01"},
                                           std::string("?:@$ -- /* 'x'")};
    const std::string fields = "a,b,c,d,e,f,g,h,i,j,k";
    // The appendQuoted part becomes a placeholder in the shape, and its value is bound after the
    // Set values. The appended text follows with no space added, hence "序号=?and n=3".
    SqlText where = SqlText("序号=").appendQuoted("it's").append("and n=3");

    SqlText insert = BuildInsertSQL(" gzbd ", fields, values);
    EXPECT_EQ(insert.text(),
              "Insert into gzbd(a,b,c,d,e,f,g,h,i,j,k) Values ('O''Brien','12-31-2011 23:59:05',1,"
              "NULL,-70000,-0.00000015,12,0.1,-1,X'01','?:@$ -- /* ''x''')");
    EXPECT_EQ(insert.shape(),
              "Insert into gzbd(a,b,c,d,e,f,g,h,i,j,k) Values (?,?,?,NULL,?,?,?,?,?,?,?)");
    EXPECT_EQ(insert.values(), bound);

    SqlText update = BuildUpdateSQL("dab", where, fields, values);
    EXPECT_EQ(update.shape(),
              "Update dab Set a=?,b=?,c=?,d=NULL,e=?,f=?,g=?,h=?,i=?,j=?,k=? Where 序号=?and n=3");
    std::vector<BoundValue> withKey = bound;
    withKey.emplace_back(std::string("it's"));
    EXPECT_EQ(update.values(), withKey);
    // Two fields against eleven values: the update is refused just as the insert would be.
    EXPECT_EQ(BuildUpdateSQL("t", where, "a,b", values).text(), "");
}

// A number reaches the engine as the number held, bit for bit, and shows in the text in plain
// digits that read back as it. (The engine does not always read a decimal text as the nearest
// number: "0.1281468258239329", the shortest text of 0.1281468258239329, reads one unit in the
// last place off; bound, the number is never read from a text.)
TEST(Builders, NumbersAreBoundAsTheNumberHeld) {
    // The set includes the largest double, the smallest negative subnormal, whole numbers too
    // large to be exact integers, and sums that are not their decimal text.
    for (double value : {1.281468258239329e-01, 1.806240900350531e-04, -3.299609607468118e+01,
                         3.055939569094335e-04, 0.1 + 0.2, 9.99, DBL_MAX, -DBL_TRUE_MIN,
                         1.2345678901234568e17, 1e22, 3.0}) {
        SqlText sql = BuildInsertSQL("t", "a,b", {Variant::doubleValue(value), Variant("")});
        ASSERT_EQ(sql.values().size(), 2u);
        ASSERT_TRUE(std::holds_alternative<double>(sql.values().front())) << sql.text();
        double bound = std::get<double>(sql.values().front());
        // memcmp compares the bound double bit for bit, so a value that merely compares equal is
        // not enough.
        EXPECT_EQ(std::memcmp(&bound, &value, sizeof value), 0) << sql.text();
        std::string literal = sqlLiteral(Variant::doubleValue(value));
        // The literal has no exponent, so 1e22 appears as 23 digits.
        EXPECT_EQ(literal.find_first_of("eE"), std::string::npos) << literal;
        // The plain digits read back through numericValue to exactly the value written.
        EXPECT_EQ(numericValue(literal), value) << literal;
    }
    // Infinities have no plain-digit form, so sqlLiteral raises Overflow instead of writing them.
    for (double value : {HUGE_VAL, -HUGE_VAL}) {
        try {
            sqlLiteral(Variant::doubleValue(value));
            FAIL() << value;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::Overflow);
        }
    }
}

// Only Variant::null is replaced by the default. Empty text, a default-constructed Variant (which
// sqlLiteral also writes as NULL) and a zero long all pass through unchanged.
TEST(NullToDefault, ReplacesNullOnly) {
    EXPECT_EQ(NullToDefault(Variant::null(), Variant::integer(0)), Variant::integer(0));
    EXPECT_EQ(NullToDefault(Variant(""), Variant::integer(0)), Variant(""));
    EXPECT_EQ(NullToDefault(Variant(), Variant::integer(0)), Variant());
    EXPECT_EQ(NullToDefault(Variant::longValue(0), Variant("x")), Variant::longValue(0));
}
