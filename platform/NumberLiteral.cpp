#include "NumberLiteral.h"

#include <sqlite3.h>

#include <cmath>

#include "RuntimeError.h"
#include "Variant.h"

namespace talvo {

namespace {

// The engine's own conversion of a text to a number, the one it applies to a numeric literal
// of a statement, asked of an in-memory database of this thread: no file is opened.
class EngineNumberReader {
  public:
    EngineNumberReader() {
        int rc =
            sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db_, "select cast(?1 as real)", -1, &statement_, nullptr);
        if (rc != SQLITE_OK) {
            RuntimeError error(rc, std::string("数据库引擎无法读数：") + sqlite3_errstr(rc));
            sqlite3_finalize(statement_);
            sqlite3_close_v2(db_);
            throw error;
        }
    }
    ~EngineNumberReader() {
        sqlite3_finalize(statement_);
        sqlite3_close_v2(db_);
    }
    EngineNumberReader(const EngineNumberReader&) = delete;
    EngineNumberReader& operator=(const EngineNumberReader&) = delete;

    double read(const std::string& text) {
        int rc = sqlite3_bind_text(statement_, 1, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(statement_);
        double value = rc == SQLITE_ROW ? sqlite3_column_double(statement_, 0) : 0;
        int reset = sqlite3_reset(statement_);
        if (rc != SQLITE_ROW)
            throw RuntimeError(rc, std::string("数据库引擎无法读数：") + sqlite3_errstr(rc));
        if (reset != SQLITE_OK)
            throw RuntimeError(reset, std::string("数据库引擎无法读数：") + sqlite3_errstr(reset));
        return value;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

double engineReading(const std::string& text) {
    thread_local EngineNumberReader reader;
    return reader.read(text);
}

}  // namespace

bool engineReadsAs(const std::string& text, double value) {
    // A statement reads a sign and the digits after it apart, as the engine reads "-x" as -(x).
    bool negative = !text.empty() && text.front() == '-';
    double read = engineReading(negative ? text.substr(1) : text);
    return (negative ? -read : read) == value;
}

std::string numberLiteral(double value) {
    if (!std::isfinite(value))
        throw RuntimeError(RuntimeError::Overflow, "溢出");
    constexpr double wholeLimit = 9223372036854775808.0;  // 2^63
    if (std::trunc(value) == value && std::fabs(value) < wholeLimit)
        return std::to_string(static_cast<long long>(value));
    for (int digits : {0, 17, 18, 19, 20}) {
        std::string text = decimalText(value, digits);
        if (engineReadsAs(text, value))
            return text;
    }
    throw RuntimeError(RuntimeError::Overflow,
                       "溢出：数据库引擎读不回 " + decimalText(value, 17) + " 这个数");
}

}  // namespace talvo
