#include "FieldValue.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "AsciiText.h"
#include "RuntimeError.h"

namespace talvo {

using Kind = Variant::Kind;

std::optional<Kind> kindOfDeclaredType(const char* declaredType) {
    if (!declaredType)
        return std::nullopt;
    std::string_view type(declaredType);
    std::string word = asciiUpper(type.substr(0, type.find_first_of("( ")));
    static const std::map<std::string, Kind> kinds = {
        {"TEXT", Kind::String},     {"VARCHAR", Kind::String},  {"CHAR", Kind::String},
        {"NVARCHAR", Kind::String}, {"MEMO", Kind::String},     {"INTEGER", Kind::Long},
        {"INT", Kind::Long},        {"LONG", Kind::Long},       {"SMALLINT", Kind::Integer},
        {"SHORT", Kind::Integer},   {"DOUBLE", Kind::Double},   {"FLOAT", Kind::Double},
        {"REAL", Kind::Double},     {"SINGLE", Kind::Single},   {"CURRENCY", Kind::Currency},
        {"MONEY", Kind::Currency},  {"DECIMAL", Kind::Decimal}, {"NUMERIC", Kind::Decimal},
        {"DATETIME", Kind::Date},   {"DATE", Kind::Date},       {"BIT", Kind::Boolean},
        {"BOOLEAN", Kind::Boolean}, {"YESNO", Kind::Boolean},   {"BYTE", Kind::Byte},
        {"TINYINT", Kind::Byte}};
    auto it = kinds.find(word);
    return it == kinds.end() ? std::nullopt : std::optional<Kind>(it->second);
}

ResultColumns resultColumns(sqlite3_stmt* statement) {
    std::vector<std::string> names;
    ResultColumns columns;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        names.emplace_back(sqlite3_column_name(statement, c));
        columns.kinds.push_back(kindOfDeclaredType(sqlite3_column_decltype(statement, c)));
    }
    columns.names = std::make_shared<const ColumnNames>(std::move(names));
    return columns;
}

namespace {

// The text of a cell that is not Null. The engine answers no text only when it ran out of
// memory making it.
std::string_view columnText(sqlite3_stmt* statement, int column) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text)
        throw RuntimeError::database(SQLITE_NOMEM, "out of memory");
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// The bytes of a BLOB cell; a zero-length BLOB has no pointer.
std::string_view columnBlob(sqlite3_stmt* statement, int column) {
    const void* bytes = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    if (!bytes && size > 0)
        throw RuntimeError::database(SQLITE_NOMEM, "out of memory");
    return bytes ? std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(size))
                 : std::string_view();
}

// The stored value in its own class: an integer is a Long, or beyond 32 bits a Decimal with all
// its digits; an 8-byte number a Double; a BLOB its bytes; a text its text.
void addStored(Recordset& rows, sqlite3_stmt* statement, int column, int stored) {
    switch (stored) {
        case SQLITE_NULL:
            rows.addNull();
            return;
        case SQLITE_INTEGER: {
            sqlite3_int64 n = sqlite3_column_int64(statement, column);
            if (n >= std::numeric_limits<int32_t>::min() &&
                n <= std::numeric_limits<int32_t>::max())
                rows.addInteger(Kind::Long, n);
            else
                rows.addWholeDecimal(n);
            return;
        }
        case SQLITE_FLOAT:
            rows.addReal(Kind::Double, sqlite3_column_double(statement, column));
            return;
        case SQLITE_BLOB:
            rows.addBlob(columnBlob(statement, column));
            return;
        default:
            rows.addText(columnText(statement, column));
    }
}

// Whether an 8-byte number survives as a Single: the Single's text, its 7 digits, is what the
// program shows and writes back, and they must stand for the very number stored.
bool singleKeeps(double stored) {
    if (!std::isfinite(stored) || std::fabs(stored) > std::numeric_limits<float>::max())
        return false;
    return numericValue(numberText(static_cast<float>(stored), 7)) == stored;
}

// Whether a 64-bit integer is held exactly by an 8-byte number.
bool doubleHolds(sqlite3_int64 n) {
    constexpr sqlite3_int64 exact = sqlite3_int64{1} << 53;
    return n >= -exact && n <= exact;
}

}  // namespace

void addField(Recordset& rows, sqlite3_stmt* statement, int column, std::optional<Kind> declared) {
    const int stored = sqlite3_column_type(statement, column);
    if (stored == SQLITE_NULL)
        return rows.addNull();
    if (declared == Kind::String && stored != SQLITE_BLOB)  // the payroll tables' columns are
        return rows.addText(columnText(statement, column));
    if (!declared || (stored != SQLITE_INTEGER && stored != SQLITE_FLOAT))
        return addStored(rows, statement, column, stored);

    // A number, in a column declared of a number kind (or Long, or Date).
    const bool integer = stored == SQLITE_INTEGER;
    const sqlite3_int64 whole = integer ? sqlite3_column_int64(statement, column) : 0;
    auto number = [&] {
        return integer ? static_cast<double>(whole) : sqlite3_column_double(statement, column);
    };
    const bool exactAsDouble = !integer || doubleHolds(whole);
    switch (*declared) {
        case Kind::Integer:
            if (integer && whole >= INT16_MIN && whole <= INT16_MAX)
                return rows.addInteger(Kind::Integer, whole);
            break;
        case Kind::Byte:
            if (integer && whole >= 0 && whole <= 255)
                return rows.addInteger(Kind::Byte, whole);
            break;
        case Kind::Boolean:
            // Only what a yes/no column stores for its two answers; 19 stays 19. The number is
            // kept: a yes written -1 is copied as -1.
            if (integer && (whole == 0 || whole == 1 || whole == -1))
                return rows.addInteger(Kind::Boolean, whole);
            break;
        case Kind::Single:
            if (exactAsDouble && singleKeeps(number()))
                return rows.addReal(Kind::Single, number());
            break;
        case Kind::Double:
        case Kind::Currency:
            if (exactAsDouble)
                return rows.addReal(*declared, number());
            break;
        case Kind::Decimal:
            return integer ? rows.addWholeDecimal(whole) : rows.addReal(Kind::Decimal, number());
        default:
            // A Long is the stored class already. A Date is never made from what is stored:
            // written back it would be another text than the one read.
            break;
    }
    addStored(rows, statement, column, stored);
}

}  // namespace talvo
