#include "NumberLiteral.h"

#include <sqlite3.h>

#include <cmath>

#include "EngineMessage.h"
#include "EngineSetup.h"
#include "RuntimeError.h"
#include "Statement.h"
#include "Variant.h"

namespace talvo {

namespace {

// The engine's own conversion of a text to a number, the one it applies to a numeric literal
// of a statement, asked of an in-memory database of this thread: no file is opened.
class EngineNumberReader {
  public:
    EngineNumberReader() : db_(openInMemory()), cast_(db_.get(), "select cast(?1 as real)") {}

    double read(const std::string& text) {
        StatementReset done(cast_);
        cast_.bindText(1, text);
        if (!cast_.step())
            throw RuntimeError(RuntimeError::Overflow, "溢出：数据库引擎读不出 " + text);
        return sqlite3_column_double(cast_.get(), 0);
    }

  private:
    static DatabaseHandle openInMemory() {
        setUpEngine();
        sqlite3* db = nullptr;
        int rc =
            sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
        DatabaseHandle handle(db);  // owned even when the open failed
        if (rc != SQLITE_OK)
            throw engineError(rc, sqlite3_errstr(rc));
        return handle;
    }

    DatabaseHandle db_;
    Statement cast_;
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
