#include "ModSQL.h"

#include <limits>

#include "platform/NumberLiteral.h"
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

std::string doubledQuotes(const std::string& text) {
    std::string doubled;
    doubled.reserve(text.size());
    for (char c : text) {
        doubled += c;
        if (c == '\'')
            doubled += '\'';
    }
    return doubled;
}

std::string quoted(const std::string& text) {
    return "'" + doubledQuotes(text) + "'";
}

namespace {

// A date as the Access driver reads it back: mm-dd-yyyy hh:mm:ss.
std::string dateText(const DateTime& d) {
    return twoDigits(d.month) + "-" + twoDigits(d.day) + "-" + std::to_string(d.year) + " " +
           twoDigits(d.hour) + ":" + twoDigits(d.minute) + ":" + twoDigits(d.second);
}

}  // namespace

void appendLiteral(SqlText& sql, const Variant& value) {
    using Kind = Variant::Kind;
    switch (value.kind()) {
        case Kind::String:
            sql.appendQuoted(trimRightSpaces(value.toText()));
            return;
        case Kind::Date:
            sql.appendQuoted(dateText(value.toDate()));
            return;
        case Kind::Boolean:
            sql.append(value.toBoolean() ? "1" : "0");
            return;
        // Numbers in plain digits, never exponent form, that read back as the number held: a
        // copied number is stored again as it was. A Single is its 7 digits.
        case Kind::Integer:
        case Kind::Long:
        case Kind::Byte:  // a copied byte column keeps its value
        case Kind::Single:
            sql.append(value.toText());
            return;
        case Kind::Decimal:
            sql.append(value.isWholeDecimal() ? value.toText() : numberLiteral(value.toDouble()));
            return;
        case Kind::Double:
        case Kind::Currency:
            sql.append(numberLiteral(value.toDouble()));
            return;
        default:
            sql.append("NULL");
            return;
    }
}

std::string sqlLiteral(const Variant& value) {
    SqlText literal;
    appendLiteral(literal, value);
    return literal.text();
}

namespace {

std::optional<std::vector<std::string>> trimmedFieldNames(const std::string& fields) {
    auto names = SplitText(fields, ",");
    if (names)
        for (auto& name : *names)
            name = trimSpaces(name);
    return names;
}

// The trimmed field names when they fit the values, else nothing; valid until the next call on
// the thread. A run builds every statement from a few constant field lists: each is split once.
const std::vector<std::string>* fieldNames(const std::string& fields, const ValueArray& values) {
    struct Split {
        std::string fields;
        std::optional<std::vector<std::string>> names;
    };
    constexpr size_t listsKept = 16;
    thread_local std::vector<Split> kept = [] {
        std::vector<Split> lists;
        lists.reserve(listsKept);  // never reallocated: what was handed out stays in place
        return lists;
    }();
    thread_local Split latest;  // a list beyond those kept
    const Split* split = nullptr;
    for (const Split& known : kept)
        if (known.fields == fields)
            split = &known;
    if (!split) {
        Split made{fields, trimmedFieldNames(fields)};
        if (kept.size() < listsKept) {
            kept.push_back(std::move(made));
            split = &kept.back();
        } else {
            latest = std::move(made);
            split = &latest;
        }
    }
    if (!split->names || split->names->size() != values.size())
        return nullptr;
    return &*split->names;
}

}  // namespace

SqlText InsertStatement(const std::string& table, const std::string& fields,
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

SqlText UpdateStatement(const std::string& table, const SqlText& where, const std::string& fields,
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

std::string BuildInsertSQL(const std::string& table, const std::string& fields,
                           const ValueArray& values) {
    return InsertStatement(table, fields, values).text();
}

std::string BuildUpdateSQL(const std::string& table, const std::string& where,
                           const std::string& fields, const ValueArray& values) {
    return UpdateStatement(table, SqlText(where), fields, values).text();
}

Variant NullToDefault(const Variant& value, const Variant& defaultValue) {
    return value.isNull() ? defaultValue : value;
}

}  // namespace talvo::ModSQL
