#include "AccessDialect.h"

#include <sqlite3.h>

#include <cctype>

#include "Variant.h"

namespace talvo {

namespace {

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80);
}

bool matchesWordAt(const std::string& text, size_t pos, const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (pos + n > text.size())
        return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(text[pos + k])) != word[k])
            return false;
    bool startOk = pos == 0 || !isWordChar(text[pos - 1]);
    bool endOk = pos + n == text.size() || !isWordChar(text[pos + n]);
    return startOk && endOk;
}

size_t skipBlanks(const std::string& text, size_t pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    return pos;
}

void sqlVal(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    try {
        sqlite3_result_double(context, numericValue(text ? text : ""));
    } catch (...) {
        sqlite3_result_error(context, "val(): overflow", -1);
    }
}

}  // namespace

std::string adaptAccessSql(const std::string& sql) {
    // Access writes "delete * from" at the start of a statement, the only place it can stand.
    size_t del = skipBlanks(sql, 0);
    if (!matchesWordAt(sql, del, "delete"))
        return sql;
    size_t star = skipBlanks(sql, del + 6);
    if (star >= sql.size() || sql[star] != '*')
        return sql;
    size_t from = skipBlanks(sql, star + 1);
    if (!matchesWordAt(sql, from, "from"))
        return sql;
    return sql.substr(0, del + 6) + " " + sql.substr(from);
}

void registerAccessFunctions(sqlite3* db) {
    sqlite3_create_function(db, "val", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlVal,
                            nullptr, nullptr);
}

}  // namespace talvo
