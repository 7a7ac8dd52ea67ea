#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace talvo {

// A calendar date and time of day, as a Date value holds it.
struct DateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

// A value with a runtime kind, as the data-access layer hands out field values and the
// statement builders take them.
class Variant {
  public:
    enum class Kind : uint8_t {
        Empty,
        Null,
        Integer,
        Long,
        Single,
        Double,
        Currency,
        Decimal,
        Date,
        String,
        Boolean,
        Byte,
        Blob  // bytes, as a BLOB holds them
    };

    Variant() = default;
    // A text becomes a String wherever a Variant is expected.
    Variant(const char* text) : kind_(Kind::String), text_(text) {}
    Variant(std::string text) : kind_(Kind::String), text_(std::move(text)) {}
    Variant(std::string_view text) : kind_(Kind::String), text_(text) {}
    // Every other kind is asked for by name: 1470 passed where a Variant is expected must not
    // become a Boolean (or a text pointer) without a word.
    // A new yes/no value stands for 1 or 0, as the builders write it.
    explicit Variant(bool value) : kind_(Kind::Boolean), integer_(value ? 1 : 0) {}
    explicit Variant(const DateTime& value) : kind_(Kind::Date), date_(value) {}
    template <class Number>
    requires std::is_arithmetic_v<Number> &&(!std::is_same_v<Number, bool>)
        Variant(Number) = delete;  // use integer(), longValue(), doubleValue(), ...

    static Variant null();
    static Variant integer(int16_t value);
    static Variant longValue(int32_t value);
    static Variant byte(uint8_t value);
    static Variant single(float value);
    static Variant doubleValue(double value);
    static Variant currency(double value);
    static Variant decimal(double value);
    // A Decimal holding a whole number exactly, every one of its up to 19 digits: what a 64-bit
    // integer of the database becomes where the declared kind cannot hold it.
    static Variant decimalInteger(int64_t value);
    // A yes/no value as a column stores it: 0 for no, 1 or -1 for yes. It is written back as
    // that number, never -1 as 1.
    static Variant storedBoolean(int64_t number);
    static Variant blob(std::string_view bytes);

    Kind kind() const { return kind_; }
    // The kind's name as the classic runtime spells it: "String", "Null", "Integer", ...
    const char* typeName() const;

    bool isNull() const { return kind_ == Kind::Null; }
    bool isWholeDecimal() const { return wholeDecimal_; }

    // The text of the value; Null raises invalid use of Null. A yes/no value is "True" or
    // "False", a Blob its bytes.
    std::string toText() const;
    // The text of the value as the database stores it: a yes/no value's number rather than
    // "True" or "False". A key is matched by it.
    std::string storedText() const;
    // The number a numeric kind holds (a whole Decimal beyond 2^53 only approximately).
    double toDouble() const;
    bool toBoolean() const { return integer_ != 0; }
    // The number of a whole kind (Integer, Long, Byte, a yes/no value, a whole Decimal).
    int64_t wholeNumber() const { return integer_; }
    const DateTime& toDate() const { return date_; }

    bool operator==(const Variant& other) const;

  private:
    Variant(Kind kind, double real) : kind_(kind), real_(real) {}
    Variant(Kind kind, int64_t integer) : kind_(kind), integer_(integer) {}

    Kind kind_ = Kind::Empty;
    bool wholeDecimal_ = false;  // a Decimal held in integer_
    int64_t integer_ = 0;        // Integer, Long, Byte, Boolean (its number), a whole Decimal
    double real_ = 0;            // Single, Double, Currency, any other Decimal
    DateTime date_{};
    std::string text_;  // String, Blob
};

// The numeric value of a text: blanks, tabs and line feeds are skipped wherever they stand;
// a sign, digits, one decimal point and an exponent are read; reading stops at the first other
// character. A text without a leading number is 0, and "1,470" reads as 1.
double numericValue(std::string_view text);

// The number rounded to cents, halves away from zero, written as "0.00" writes it. The decision
// is taken on the number's 15-significant-digit decimal form, so that 2200.005 stored as
// 2200.00499999... still rounds up.
std::string moneyText(double value);
// The number that moneyText(value) reads as.
double moneyValue(double value);

// The decimal text of a number as the runtime shows it: 15 significant digits (a Single's 7)
// where they hold its whole integer part, else every digit it takes to read back as the same
// number; so a whole number shows all its digits. Always plain digits, never exponent form. A
// non-finite number raises overflow.
std::string numberText(double value, int significantDigits = 15);
// A number rounded to `significantDigits` (0: the fewest digits that read back as the same number
// when correctly rounded), in plain digits.
std::string decimalText(double value, int significantDigits);

// Removes spaces (and only spaces) at both ends, or at the right end only.
std::string trimSpaces(std::string_view text);
std::string trimRightSpaces(std::string_view text);

}  // namespace talvo
