#include "AccessDialect.h"

#include <sqlite3.h>

#include <cstdio>
#include <new>
#include <string_view>

#include "AsciiText.h"
#include "EngineMessage.h"
#include "RuntimeError.h"
#include "Statement.h"
#include "Variant.h"

namespace talvo {

namespace {

void sqlVal(sqlite3_context* context, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            return sqlite3_result_null(context);
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            // A stored number is its own value: its text, 15 digits, may lie past the range.
            return sqlite3_result_double(context, sqlite3_value_double(argv[0]));
        default:
            break;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!text)
        return sqlite3_result_error_nomem(context);
    // No exception may cross the engine's C frames: each is handed to it as the call's error,
    // and a classic one goes on to the step as it is.
    try {
        sqlite3_result_double(context,
                              numericValue(std::string_view(
                                  text, static_cast<size_t>(sqlite3_value_bytes(argv[0])))));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const RuntimeError& error) {
        try {
            failStepWith(
                error.withText(error.text() + "：val() 读不出“" + shortenedText(text, 40) + "”"));
            sqlite3_result_error(context, "val()", -1);
        } catch (...) {
            sqlite3_result_error_nomem(context);
        }
    } catch (const std::exception& error) {
        char message[256];  // no allocation here: nothing may throw again
        std::snprintf(message, sizeof message, "val(): %s", error.what());
        sqlite3_result_error(context, message, -1);
    }
}

}  // namespace

std::string adaptAccessSql(const std::string& sql) {
    // Access writes "delete * from" at the start of a statement, the only place it can stand.
    size_t del = skipSqlBlanks(sql, 0);
    if (!keywordAt(sql, del, "delete"))
        return sql;
    size_t star = skipSqlBlanks(sql, del + 6);
    if (star >= sql.size() || sql[star] != '*')
        return sql;
    size_t from = skipSqlBlanks(sql, star + 1);
    if (!keywordAt(sql, from, "from"))
        return sql;
    return sql.substr(0, del + 6) + " " + sql.substr(from);
}

void registerAccessFunctions(sqlite3* db) {
    int rc = sqlite3_create_function(db, "val", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     sqlVal, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw RuntimeError::database(rc, sqlite3_errmsg(db));
}

}  // namespace talvo
