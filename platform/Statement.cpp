/*
 * Wraps one compiled engine statement: compile, bind, step, then reset for reuse. Every failing
 * engine code goes through raise. It throws the error a program SQL function left in the
 * thread-local stepError during the current step, or else the engine's database error with its
 * message.
 */
#include "Statement.h"

#include <sqlite3.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "EngineMessage.h"
#include "RuntimeError.h"

namespace talvo {

namespace {

// The error of a function that failed in this thread's current step. A step runs its
// functions on the thread that steps it, and fails at once when one fails.
thread_local std::optional<RuntimeError> stepError;

}  // namespace

void failStepWith(const RuntimeError& error) {
    stepError = error;
}

void DatabaseClose::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);  // v2: statements still open are closed with the last of them
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const char* tail = nullptr;
    // The length is passed, so sql need not end in a zero byte; tail comes back just past the
    // compiled statement.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, &tail);
    if (rc != SQLITE_OK)
        raise(rc);
    // Text holding only blanks or comments compiles with SQLITE_OK but yields no statement, hence
    // this separate check.
    if (!statement_)
        throw RuntimeError(RuntimeError::EmptyStatement, "无效的 SQL 语句：语句为空");
    const char* end = sql.data() + sql.size();
    // Anything left after blanks and semicolons is a second statement: for "select 1; select 2"
    // the scan stops at the s of the second select.
    while (tail && tail < end && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';'))
        ++tail;
    if (tail && tail < end) {
        // Finalized here because the destructor does not run when the constructor throws.
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw RuntimeError(RuntimeError::EmptyStatement,
                           "一次只能执行一条 SQL 语句：" + shortenedText(std::string(sql), 300));
    }
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = other.db_;
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

void Statement::bindText(int index, std::string_view text) {
    int rc = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        raise(rc);
}

void Statement::bind(int index, const BoundValue& value) {
    struct Binder {
        sqlite3_stmt* statement;
        int index;
        int operator()(const std::string& text) const {
            return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_STATIC);
        }
        int operator()(std::int64_t number) const {
            return sqlite3_bind_int64(statement, index, number);
        }
        int operator()(double number) const {
            return sqlite3_bind_double(statement, index, number);
        }
        int operator()(const Blob& blob) const {
            return sqlite3_bind_blob(statement, index, blob.bytes.data(),
                                     static_cast<int>(blob.bytes.size()), SQLITE_STATIC);
        }
    };
    int rc = std::visit(Binder{statement_, index}, value);
    if (rc != SQLITE_OK)
        raise(rc);
}

void Statement::bindNull(int index) {
    int rc = sqlite3_bind_null(statement_, index);
    if (rc != SQLITE_OK)
        raise(rc);
}

bool Statement::step() {
    // Cleared first, so an error left by an earlier step cannot be thrown for this one.
    stepError.reset();
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    raise(rc);
}

void Statement::run() {
    // The guard resets the statement even when step raises, so a failed run leaves it ready for
    // reuse.
    StatementReset done(*this);
    while (step()) {
    }
}

void Statement::reset() noexcept {
    // Resetting does not clear bindings, hence the second call. The reset's return code, which
    // repeats the last step's error, is ignored.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

const char* Statement::sql() const {
    return sqlite3_sql(statement_);
}

void Statement::raise(int code) const {
    if (stepError) {
        // Moved out and cleared before the throw, so a later failure with no failing function
        // reports the engine's own error.
        RuntimeError error = std::move(*stepError);
        stepError.reset();
        throw error;
    }
    throw RuntimeError::database(code, sqlite3_errmsg(db_));
}

}  // namespace talvo
