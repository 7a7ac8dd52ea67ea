/*
 * Tests of the platform's value helpers: numericValue reads the number at the start of a text,
 * moneyText and moneyValue round to two decimals, Variant gives a text, a stored text and a kind
 * name for each kind, trimSpaces and trimRightSpaces strip blanks, and only texts convert to
 * Variant implicitly. Most tests walk a table of cases and stream the input into each expectation,
 * so a failure names the case that failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/RuntimeError.h"
#include "platform/Variant.h"

using namespace talvo;

// Traced cases: "  12 34" gives 1234, so blanks, tabs and newlines between digits are skipped;
// "1,470" stops at the comma and gives 1; "1E" and "1E+" keep the 1 when the exponent has no
// digits; "", "abc" and "-" give 0 instead of failing.
TEST(NumericValue, ReadsTheLeadingNumberOfAText) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1470", 1470}, {"1470.5", 1470.5},  {"  12 34", 1234}, {"\t-8\n00", -800},
        {"1,470", 1},   {"3000.00元", 3000}, {"", 0},           {"abc", 0},
        {"1.2.3", 1.2}, {"1e3", 1000},       {"2.5E-1x", 0.25}, {"1E", 1},
        {"1E+", 1},     {"+7", 7},           {".5", 0.5},       {"-", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numericValue(c.text), c.value) << c.text;
}

// A value past the range of a double raises RuntimeError with Overflow instead of returning
// infinity; FAIL() is reached only if nothing was thrown.
TEST(NumericValue, HugeExponentOverflows) {
    try {
        numericValue("1e999");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::Overflow);
    }
}

// Halves are judged on the shortest decimal form, not on the binary value: 2200.005 sits just
// below the half and still gives "2200.01"; -0.001 rounds to zero and shows "0.00" with no minus
// sign; 99.995 carries into "100.00".
TEST(MoneyText, RoundsHalvesAwayFromZeroOnTheDecimalForm) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1234.5, "1234.50"},
        {0, "0.00"},
        {0.125, "0.13"},
        {-0.125, "-0.13"},
        {2200.005, "2200.01"},  // stored as 2200.00499999…
        {1.005, "1.01"},
        {3670, "3670.00"},
        {-1500.4, "-1500.40"},
        {0.004, "0.00"},
        {-0.001, "0.00"},
        {0.005, "0.01"},
        {99.995, "100.00"},
        {1e15, "1000000000000000.00"},
        {123456789.125, "123456789.13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moneyText(c.value), c.text) << c.value;
    // moneyValue rounds the same way but returns the number, so 2200.005 becomes 2200.01.
    EXPECT_DOUBLE_EQ(moneyValue(2200.005), 2200.01);
}

// Doubles print in their shortest form, so 0.1 + 0.2 reads "0.3" and the single 1.1f reads "1.1",
// not its widened digits. An empty Variant gives "", while Null throws InvalidUseOfNull.
TEST(VariantText, GivesEachKindsTextAndRefusesNull) {
    EXPECT_EQ(Variant("科员").toText(), "科员");
    EXPECT_EQ(Variant::longValue(-12).toText(), "-12");
    EXPECT_EQ(Variant::doubleValue(3000.5).toText(), "3000.5");
    EXPECT_EQ(Variant::doubleValue(0.1 + 0.2).toText(), "0.3");
    EXPECT_EQ(Variant::single(1.1f).toText(), "1.1");
    EXPECT_EQ(Variant::byte(200).toText(), "200");
    EXPECT_EQ(Variant(true).toText(), "True");
    EXPECT_EQ(Variant().toText(), "");
    try {
        Variant::null().toText();
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::InvalidUseOfNull);
    }
}

// Whole values of every numeric kind print all their digits with no exponent: -1e22 is written out
// in 23 digits. 0.00001 stays in decimal form, and an infinite value raises Overflow.
TEST(VariantText, WholeNumbersShowAllTheirDigits) {
    EXPECT_EQ(Variant::doubleValue(1234567890123456.0).toText(), "1234567890123456");
    EXPECT_EQ(Variant::doubleValue(-1e22).toText(), "-10000000000000000000000");
    EXPECT_EQ(Variant::currency(922337203685477.0).toText(), "922337203685477");
    EXPECT_EQ(Variant::single(16777216.0f).toText(), "16777216");
    EXPECT_EQ(Variant::decimalInteger(123456789012345678).toText(), "123456789012345678");
    EXPECT_EQ(Variant::doubleValue(0.00001).toText(), "0.00001");
    try {
        Variant::doubleValue(-HUGE_VAL).toText();
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::Overflow);
    }
}

// A yes/no value read from a column shows as the runtime shows it, and keeps the number stored
// for it: the text a key is matched by, and what a copy writes back.
TEST(VariantText, AStoredYesNoValueKeepsItsNumber) {
    struct Case {
        Variant value;
        const char* text;
        const char* stored;
    } cases[] = {
        {Variant::storedBoolean(-1), "True", "-1"}, {Variant::storedBoolean(1), "True", "1"},
        {Variant::storedBoolean(0), "False", "0"},  {Variant(true), "True", "1"},
        {Variant::longValue(-1), "-1", "-1"},       {Variant("序号 1"), "序号 1", "序号 1"},
    };
    // toText and storedText differ only for stored yes/no values: storedBoolean(-1) reads "True"
    // but keeps "-1", and Variant(true) keeps "1".
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toText(), c.text) << c.stored;
        EXPECT_EQ(c.value.storedText(), c.stored) << c.stored;
    }
    EXPECT_TRUE(Variant::storedBoolean(-1).toBoolean());
    // Both values read True, yet they are unequal because their stored numbers differ.
    EXPECT_FALSE(Variant::storedBoolean(-1) == Variant::storedBoolean(1));
}

TEST(VariantText, KindNamesAreTheClassicOnes) {
    EXPECT_STREQ(Variant("x").typeName(), "String");
    EXPECT_STREQ(Variant::null().typeName(), "Null");
    EXPECT_STREQ(Variant::integer(5).typeName(), "Integer");
    EXPECT_STREQ(Variant::longValue(5).typeName(), "Long");
    EXPECT_STREQ(Variant(DateTime{2010, 7, 1}).typeName(), "Date");
    EXPECT_STREQ(Variant(false).typeName(), "Boolean");
    EXPECT_STREQ(Variant::byte(1).typeName(), "Byte");
    EXPECT_STREQ(Variant::currency(1).typeName(), "Currency");
    // A blob's toText hands back its raw bytes, NUL included, but a blob never equals a string of
    // the same bytes.
    EXPECT_STREQ(Variant::blob("\x01").typeName(), "Byte()");
    EXPECT_EQ(Variant::blob(std::string("\0\xff", 2)).toText(), std::string("\0\xff", 2));
    EXPECT_FALSE(Variant::blob("x") == Variant("x"));
}

// Only the space character counts as a blank: tabs stay, an all-space text becomes empty, and
// trimRightSpaces leaves the left side alone.
TEST(TrimSpaces, RemovesBlanksOnly) {
    EXPECT_EQ(trimSpaces("  科员  "), "科员");
    EXPECT_EQ(trimSpaces("\t科员\t"), "\t科员\t");
    EXPECT_EQ(trimSpaces("   "), "");
    EXPECT_EQ(trimRightSpaces("  x  "), "  x");
}

// True when push_back on a vector of Variants compiles with a T, which is the implicit conversion
// a list of statement values would use.
template <class T>
concept PushableAsValue = requires(std::vector<Variant>& values, T value) {
    values.push_back(value);
};

// Only texts become Variants unasked: a number or a truth value passed where a Variant is
// expected (a statement builder's values, a default) would otherwise change its kind silently;
// 1470 once became a Boolean written as 1.
TEST(Variant, OnlyTextsConvertWithoutBeingAskedFor) {
    static_assert(std::is_convertible_v<const char*, Variant>);
    static_assert(std::is_convertible_v<std::string, Variant>);
    static_assert(std::is_convertible_v<std::string_view, Variant>);
    static_assert(!std::is_convertible_v<bool, Variant>);
    static_assert(!std::is_convertible_v<int, Variant>);
    static_assert(!std::is_convertible_v<long, Variant>);
    static_assert(!std::is_convertible_v<int16_t, Variant>);
    static_assert(!std::is_convertible_v<double, Variant>);
    static_assert(!std::is_convertible_v<float, Variant>);
    static_assert(!std::is_convertible_v<DateTime, Variant>);
    // Numbers are made by name, never by a constructor.
    static_assert(!std::is_constructible_v<Variant, int>);
    static_assert(!std::is_constructible_v<Variant, double>);
    static_assert(PushableAsValue<const char*> && !PushableAsValue<int> && !PushableAsValue<bool> &&
                  !PushableAsValue<double>);

    // The explicit ways of making a value still pick their kinds: true gives Boolean, while the
    // text "1470" stays a String.
    EXPECT_STREQ(Variant(true).typeName(), "Boolean");
    EXPECT_STREQ(Variant(DateTime{}).typeName(), "Date");
    EXPECT_STREQ(Variant::longValue(1470).typeName(), "Long");
    EXPECT_STREQ(Variant("1470").typeName(), "String");
}
