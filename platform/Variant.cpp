/*
 * Builds Variant values through named factories that keep whole kinds in integer_ and the other
 * numeric kinds in real_, then turns them into text, numbers and comparisons by switching on the
 * kind. Number text comes from decimalDigits, which takes apart a scientific std::to_chars form
 * into digits and an exponent, and plain, which lays those out without an exponent. numericValue
 * reads text leniently into a double. moneyText rounds to cents on a 15-digit decimal form, and
 * moneyValue reads that text back through numericValue.
 */
#include "Variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "RuntimeError.h"

namespace talvo {

Variant Variant::null() {
    return Variant(Kind::Null, int64_t{0});
}
Variant Variant::integer(int16_t value) {
    return Variant(Kind::Integer, int64_t{value});
}
Variant Variant::longValue(int32_t value) {
    return Variant(Kind::Long, int64_t{value});
}
Variant Variant::byte(uint8_t value) {
    return Variant(Kind::Byte, int64_t{value});
}
Variant Variant::single(float value) {
    return Variant(Kind::Single, value);
}
Variant Variant::doubleValue(double value) {
    return Variant(Kind::Double, value);
}
Variant Variant::currency(double value) {
    return Variant(Kind::Currency, value);
}
Variant Variant::decimal(double value) {
    return Variant(Kind::Decimal, value);
}
Variant Variant::decimalInteger(int64_t value) {
    Variant v(Kind::Decimal, value);
    v.wholeDecimal_ = true;
    return v;
}
// The number is kept as given, so -1 stays -1 in integer_, and storedText writes it back as "-1".
Variant Variant::storedBoolean(int64_t number) {
    return Variant(Kind::Boolean, number);
}
// Starts from the default Variant and sets the fields, since no private constructor takes a kind
// with text.
Variant Variant::blob(std::string_view bytes) {
    Variant v;
    v.kind_ = Kind::Blob;
    v.text_ = bytes;
    return v;
}

const char* Variant::typeName() const {
    switch (kind_) {
        case Kind::Empty:
            return "Empty";
        case Kind::Null:
            return "Null";
        case Kind::Integer:
            return "Integer";
        case Kind::Long:
            return "Long";
        case Kind::Single:
            return "Single";
        case Kind::Double:
            return "Double";
        case Kind::Currency:
            return "Currency";
        case Kind::Decimal:
            return "Decimal";
        case Kind::Date:
            return "Date";
        case Kind::String:
            return "String";
        case Kind::Boolean:
            return "Boolean";
        case Kind::Byte:
            return "Byte";
        case Kind::Blob:
            return "Byte()";
    }
    // Reached only for a Kind value outside the enumerators.
    return "Empty";
}

static std::string twoDigits(int n) {
    std::string s = std::to_string(n);
    // Pads one-digit fields of a date: 5 gives "05", 12 stays "12".
    return s.size() < 2 ? "0" + s : s;
}

std::string Variant::toText() const {
    switch (kind_) {
        case Kind::Empty:
            return {};
        case Kind::Null:
            throw RuntimeError(RuntimeError::InvalidUseOfNull, "无效使用 Null");
        case Kind::Integer:
        case Kind::Long:
        case Kind::Byte:
            return std::to_string(integer_);
        case Kind::Single:
            // A Single shows 7 significant digits. For example 0.1f, widened to 0.100000001490116,
            // becomes "1.000000e-01", keeps the digit "1" and prints "0.1".
            return numberText(real_, 7);
        case Kind::Decimal:
            return wholeDecimal_ ? std::to_string(integer_) : numberText(real_);
        case Kind::Double:
        case Kind::Currency:
            return numberText(real_);
        case Kind::Boolean:
            // Any nonzero number counts as yes, including the -1 a storedBoolean may hold.
            return integer_ ? "True" : "False";
        case Kind::String:
        case Kind::Blob:
            return text_;
        case Kind::Date:
            return std::to_string(date_.year) + "-" + twoDigits(date_.month) + "-" +
                   twoDigits(date_.day) + " " + twoDigits(date_.hour) + ":" +
                   twoDigits(date_.minute) + ":" + twoDigits(date_.second);
    }
    return {};
}

std::string Variant::storedText() const {
    // Only Boolean differs from toText here, so Null still raises invalid use of Null.
    return kind_ == Kind::Boolean ? std::to_string(integer_) : toText();
}

double Variant::toDouble() const {
    switch (kind_) {
        case Kind::Single:
        case Kind::Double:
        case Kind::Currency:
            return real_;
        case Kind::Decimal:
            return wholeDecimal_ ? static_cast<double>(integer_) : real_;
        default:
            // Date, String and Blob also end up here and give integer_, which their constructors
            // leave at 0.
            return static_cast<double>(integer_);
    }
}

bool Variant::operator==(const Variant& other) const {
    // Comparing wholeDecimal_ first makes decimalInteger(5) and decimal(5.0) unequal, although
    // they hold the same number.
    if (kind_ != other.kind_ || wholeDecimal_ != other.wholeDecimal_)
        return false;
    switch (kind_) {
        case Kind::Empty:
        case Kind::Null:
            return true;
        case Kind::String:
        case Kind::Blob:
            return text_ == other.text_;
        case Kind::Date:
            return date_ == other.date_;
        case Kind::Single:
        case Kind::Double:
        case Kind::Currency:
            return real_ == other.real_;
        case Kind::Decimal:
            return wholeDecimal_ ? integer_ == other.integer_ : real_ == other.real_;
        default:
            // Integer, Long, Byte and Boolean compare integer_, so a stored yes of 1 and one of -1
            // are unequal.
            return integer_ == other.integer_;
    }
}

double numericValue(std::string_view text) {
    // Only space, tab and line feed are blanks; a carriage return ends the number.
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::string number;  // the accepted characters, blanks left out
    bool negative = false, sawDigit = false, sawPoint = false;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    // A sign counts only before the first digit, after any leading blanks.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Blanks inside the number are dropped, so "1 2" reads as 12. A second point ends reading, so
    // "1.2.3" reads as 1.2.
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (isBlank(c))
            continue;
        if (c >= '0' && c <= '9') {
            number += c;
            sawDigit = true;
        } else if (c == '.' && !sawPoint) {
            number += c;
            sawPoint = true;
        } else {
            break;
        }
    }
    // Text with no digit reads as 0, even when it holds a sign or a point, as "-." does.
    if (!sawDigit)
        return 0;
    // An exponent counts only when digits follow it: "1E" and "1E+" read as 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // j scans ahead on its own. When no exponent digit follows, number stays as it was and the
        // exponent is dropped.
        size_t j = i + 1;
        std::string exponent = "e";
        while (j < text.size() && isBlank(text[j]))
            ++j;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        bool expDigits = false;
        for (; j < text.size(); ++j) {
            char c = text[j];
            if (isBlank(c))
                continue;
            if (c < '0' || c > '9')
                break;
            exponent += c;
            expDigits = true;
        }
        if (expDigits)
            number += exponent;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    // "1e-400" underflows and gives 0, while "1e400" raises overflow.
    if (ec == std::errc::result_out_of_range || !std::isfinite(value)) {
        // A vanishing exponent reads as 0; a huge one overflows, as the runtime reports it.
        if (number.find("e-") != std::string::npos)
            return 0;
        throw RuntimeError(RuntimeError::Overflow, "溢出");
    }
    // The sign is applied after parsing, so "-0" gives -0.0.
    return negative ? -value : value;
}

std::string moneyText(double value) {
    if (!std::isfinite(value))
        throw RuntimeError(RuntimeError::Overflow, "溢出");
    // 15 significant digits: d.dddddddddddddde±x
    char sci[32];
    // fabs leaves the sign to the end. Precision 14 gives 15 significant digits: 2200.005 becomes
    // "2.20000500000000e+03".
    auto res =
        std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
    const char* e = std::find(sci, res.ptr, 'e');
    char digits[15];
    digits[0] = sci[0];
    // The 14 digits after the point are copied, skipping the point itself.
    std::memcpy(digits + 1, sci + 2, 14);
    int exponent = 0;
    // The '+' of the exponent is skipped, because from_chars for an int takes '-' but not '+'.
    std::from_chars(e + 1 + (e[1] == '+'), res.ptr, exponent);

    // The digits up to the cents, rounded half away from zero on the next one: at most the 309
    // integer digits of the largest double and the two of the cents.
    const int keep = exponent + 1 + 2;
    char cents[320];
    int n = 0;
    // keep is 0 for magnitudes from 0.001 up to 0.01, which round to one cent when the first digit
    // is 5 or more. For example 0.005 gives "1", then "0.01". Smaller values give 0.
    if (keep <= 0) {
        cents[n++] = (keep == 0 && digits[0] >= '5') ? '1' : '0';
    } else {
        for (int i = 0; i < keep; ++i)
            cents[n++] = i < 15 ? digits[i] : '0';
        // With keep of 15 or more, every significant digit is kept and nothing is rounded. A carry
        // runs through 9s: 9.999 keeps "999", rounds to "000", then gets a leading '1' and prints
        // 10.00.
        if (keep < 15 && digits[keep] >= '5') {
            int k = n - 1;
            while (k >= 0 && cents[k] == '9')
                cents[k--] = '0';
            if (k < 0) {
                std::memmove(cents + 1, cents, static_cast<size_t>(n++));
                cents[0] = '1';
            } else {
                ++cents[k];
            }
        }
    }
    // Three digits leave at least one units digit before the two cents.
    const int pad = std::max(0, 3 - n);  // "5" is 0.05: cents have at least three digits
    std::memmove(cents + pad, cents, static_cast<size_t>(n));
    std::memset(cents, '0', static_cast<size_t>(pad));
    n += pad;

    // Units without leading zeros (one digit at least), the point, the cents.
    const int units = n - 2;
    int first = 0;
    // Leading zeros are stripped, but one units digit is always left: "001" prints "0.01".
    while (first < units - 1 && cents[first] == '0')
        ++first;
    // A negative value that rounds to nothing, such as -0.001, prints "0.00" without a sign.
    const bool zero = std::all_of(cents + first, cents + n, [](char c) { return c == '0'; });
    std::string text;
    text.reserve(static_cast<size_t>(n - first + 2));
    if (value < 0 && !zero)
        text += '-';
    text.append(cents + first, static_cast<size_t>(units - first));
    text += '.';
    text.append(cents + units, 2);
    return text;
}

// The result is the double nearest the rounded cents text: 2200.005 gives 2200.01.
double moneyValue(double value) {
    return numericValue(moneyText(value));
}

namespace {

// A finite number as d.ddd × 10^exponent: its significant digits, without trailing zeros.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

DecimalDigits decimalDigits(double value, int significantDigits) {
    if (!std::isfinite(value))
        throw RuntimeError(RuntimeError::Overflow, "溢出");
    char buf[64];
    double magnitude = std::fabs(value);
    // With significantDigits at 0, to_chars writes the shortest form that reads back as the same
    // double. Otherwise a precision of significantDigits - 1 rounds to that many digits.
    auto res = significantDigits > 0
                   ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                   significantDigits - 1)
                   : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    size_t e = sci.find('e');
    DecimalDigits d;
    // Zero, including -0.0, is never marked negative.
    d.negative = std::signbit(value) && value != 0;
    for (char c : sci.substr(0, e))
        if (c != '.')
            d.digits += c;
    // Trailing zeros are removed, keeping at least one digit: "1.000000e+00" gives "1", and
    // "0e+00" keeps "0" because npos + 1 wraps to 0.
    d.digits.erase(std::max<size_t>(d.digits.find_last_not_of('0') + 1, 1));
    std::string_view exponent = sci.substr(e + 1);
    if (exponent.front() == '+')
        exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), d.exponent);
    return d;
}

std::string plain(const DecimalDigits& d) {
    const std::string& digits = d.digits;
    int count = static_cast<int>(digits.size());
    std::string text;
    // Digits "12" with exponent 3 give "1200"; "125" with exponent 1 gives "12.5"; "5" with
    // exponent -3 gives "0.005".
    if (d.exponent >= count - 1)
        text = digits + std::string(static_cast<size_t>(d.exponent - (count - 1)), '0');
    else if (d.exponent >= 0)
        text = digits.substr(0, static_cast<size_t>(d.exponent) + 1) + "." +
               digits.substr(static_cast<size_t>(d.exponent) + 1);
    else
        text = "0." + std::string(static_cast<size_t>(-d.exponent - 1), '0') + digits;
    return d.negative ? "-" + text : text;
}

}  // namespace

std::string decimalText(double value, int significantDigits) {
    return plain(decimalDigits(value, significantDigits));
}

std::string numberText(double value, int significantDigits) {
    // Whole numbers, and numbers whose integer part needs more than significantDigits digits, use
    // the shortest round-trip digits. So 1e20 prints all 21 digits, while 0.1 + 0.2 rounds to 15
    // digits and prints "0.3".
    bool whole = std::trunc(value) == value;
    bool fits = std::fabs(value) < std::pow(10.0, significantDigits);
    return decimalText(value, whole || !fits ? 0 : significantDigits);
}

std::string trimSpaces(std::string_view text) {
    // An empty or all-space text gives an empty string.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string trimRightSpaces(std::string_view text) {
    size_t last = text.find_last_not_of(' ');
    if (last == std::string_view::npos)
        return {};
    return std::string(text.substr(0, last + 1));
}

}  // namespace talvo
