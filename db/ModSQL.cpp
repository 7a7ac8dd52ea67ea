#include "ModSQL.h"

#include <cmath>
#include <limits>

#include "platform/RuntimeError.h"
#include "platform/Utf16Length.h"

namespace talvo::ModSQL {

namespace {

// Positions count characters as the classic runtime did (UTF-16 code units), from 1.
class CharacterPosition {
  public:
    // Advances over the bytes [from, to) of a UTF-8 text and returns the position of `to`.
    int64_t advance(const std::string& text, size_t to) {
        units_ += utf16Length(std::string_view(text).substr(byte_, to - byte_));
        byte_ = to;
        return units_ + 1;
    }

  private:
    size_t byte_ = 0;
    int64_t units_ = 0;
};

int16_t checked16(int64_t n) {
    if (n > std::numeric_limits<int16_t>::max())
        throw RuntimeError(RuntimeError::Overflow, "溢出");
    return static_cast<int16_t>(n);
}

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

int16_t CountPieces(const std::string& text, const std::string& delim) {
    if (delim.empty())
        return 0;
    int64_t count = 0;
    size_t after = std::string::npos;  // byte just after the last delimiter found
    CharacterPosition position;
    for (size_t p = text.find(delim); p != std::string::npos; p = text.find(delim, after)) {
        checked16(position.advance(text, p));
        count = checked16(count + 1);
        after = p + delim.size();
    }
    if (after != std::string::npos && after < text.size())
        count = checked16(count + 1);
    return static_cast<int16_t>(count);
}

std::optional<std::vector<std::string>> SplitText(const std::string& text,
                                                  const std::string& delim) {
    int16_t n = CountPieces(text, delim);
    if (n == 0)
        return std::nullopt;
    std::vector<std::string> pieces;
    pieces.reserve(n);
    size_t start = 0;
    for (size_t p = text.find(delim); p != std::string::npos; p = text.find(delim, start)) {
        pieces.push_back(text.substr(start, p - start));
        start = p + delim.size();
    }
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

namespace {

// A date as the Access driver reads it back: mm-dd-yyyy hh:mm:ss.
std::string dateText(const DateTime& d) {
    return twoDigits(d.month) + "-" + twoDigits(d.day) + "-" + std::to_string(d.year) + " " +
           twoDigits(d.hour) + ":" + twoDigits(d.minute) + ":" + twoDigits(d.second);
}

// An 8-byte number in plain digits: a whole number below 2^63 with every digit, any other in the
// fewest significant digits that read back as it. Only the log and the stored statement text
// show it; the engine receives the number itself.
std::string plainDigits(double value) {
    if (!std::isfinite(value))
        throw RuntimeError(RuntimeError::Overflow, "溢出");
    constexpr double wholeLimit = 9223372036854775808.0;  // 2^63
    if (std::trunc(value) == value && std::fabs(value) < wholeLimit)
        return std::to_string(static_cast<long long>(value));
    return decimalText(value, 0);
}

void appendLiteral(SqlText& sql, const Variant& value) {
    using Kind = Variant::Kind;
    switch (value.kind()) {
        case Kind::String:
            sql.appendQuoted(trimRightSpaces(value.toText()));
            return;
        case Kind::Date:
            sql.appendQuoted(dateText(value.toDate()));
            return;
        case Kind::Blob:
            sql.appendBlob(value.toText());
            return;
        // Every number is written back as the number held: a yes/no value as the number stored
        // for it, a copied byte column with its value, a whole number with all its digits.
        case Kind::Boolean:
        case Kind::Integer:
        case Kind::Long:
        case Kind::Byte:
            sql.appendNumber(value.wholeNumber());
            return;
        case Kind::Decimal:
            if (value.isWholeDecimal())
                sql.appendNumber(value.wholeNumber());
            else
                sql.appendNumber(value.toDouble(), plainDigits(value.toDouble()));
            return;
        case Kind::Single: {
            // A Single is its 7 digits, and the number they stand for.
            std::string digits = value.toText();
            sql.appendNumber(numericValue(digits), digits);
            return;
        }
        case Kind::Double:
        case Kind::Currency:
            sql.appendNumber(value.toDouble(), plainDigits(value.toDouble()));
            return;
        case Kind::Empty:
        case Kind::Null:
            sql.append("NULL");
            return;
    }
    sql.append("NULL");
}

// The trimmed field names when they fit the values, else nothing.
std::optional<std::vector<std::string>> fieldNames(const std::string& fields,
                                                   const ValueArray& values) {
    auto names = SplitText(fields, ",");
    if (!names || names->size() != values.size())
        return std::nullopt;
    for (auto& name : *names)
        name = trimSpaces(name);
    return names;
}

}  // namespace

std::string sqlLiteral(const Variant& value) {
    SqlText literal;
    appendLiteral(literal, value);
    return literal.text();
}

SqlText BuildInsertSQL(const std::string& table, const std::string& fields,
                       const ValueArray& values) {
    auto names = fieldNames(fields, values);
    if (!names)
        return {};
    SqlText sql("Insert into ");
    sql.append(trimSpaces(table)).append("(");
    for (size_t i = 0; i < names->size(); ++i)
        sql.append(i ? "," : "").append((*names)[i]);
    sql.append(") Values (");
    for (size_t i = 0; i < values.size(); ++i)
        appendLiteral(sql.append(i ? "," : ""), values[i]);
    sql.append(")");
    return sql;
}

SqlText BuildUpdateSQL(const std::string& table, const SqlText& where, const std::string& fields,
                       const ValueArray& values) {
    auto names = fieldNames(fields, values);
    if (!names)
        return {};
    SqlText sql("Update ");
    sql.append(trimSpaces(table)).append(" Set ");
    for (size_t i = 0; i < names->size(); ++i)
        appendLiteral(sql.append(i ? "," : "").append((*names)[i]).append("="), values[i]);
    sql.append(" Where ").append(where);
    return sql;
}

Variant NullToDefault(const Variant& value, const Variant& defaultValue) {
    return value.isNull() ? defaultValue : value;
}

}  // namespace talvo::ModSQL
