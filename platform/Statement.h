#pragma once

#include <memory>
#include <string_view>

#include "BoundValue.h"
#include "RuntimeError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace talvo {

struct DatabaseClose {
    void operator()(sqlite3* db) const;
};
// An open engine handle, closed when its owner goes.
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseClose>;

// One compiled statement, finalized when its owner goes. Every engine return code is read: a
// failure raises the engine's database error (RuntimeError::database) with its message.
class Statement {
  public:
    // Compiles exactly one statement; text after it (but blanks and semicolons) is refused.
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The engine keeps its own copy of the text.
    void bindText(int index, std::string_view text);
    void bindNull(int index);
    // A value as it is. The engine reads a text or a blob in place: it must stay alive and
    // unchanged until the statement is reset.
    void bind(int index, const BoundValue& value);
    // True while a row is ready; false when done. Raises on an engine error.
    bool step();
    // Steps a statement that returns no rows to its end, then resets it.
    void run();
    // Ready for the next values: the engine's hold on the file is given up and the values
    // unbound. Never raises (the step's error was raised already).
    void reset() noexcept;

    sqlite3_stmt* get() const { return statement_; }
    // The text the statement was compiled from.
    const char* sql() const;
    sqlite3* database() const { return db_; }

  private:
    [[noreturn]] void raise(int code) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// Called by one of the program's SQL functions that fails inside a step: the engine hears only
// that the function failed, and the step raises this error in place of the engine's, so that a
// classic error (an overflow in val()) stays the classic error.
void failStepWith(const RuntimeError& error);

// Resets a statement when the scope ends, however it ends: a statement left mid-step would keep
// a read lock on the file.
class StatementReset {
  public:
    explicit StatementReset(Statement& statement) : statement_(statement) {}
    ~StatementReset() { statement_.reset(); }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

  private:
    Statement& statement_;
};

}  // namespace talvo
