/*
 * Keeps compiled statements in a map keyed by their SQL text, capped at 64 entries. Each entry
 * remembers its result columns and the engine's recompilation count, so the columns are read again
 * only after the engine has recompiled the statement.
 */
#include "PreparedStatements.h"

#include <sqlite3.h>

namespace talvo {

namespace {

int recompilations(const Statement& statement) {
    return sqlite3_stmt_status(statement.get(), SQLITE_STMTSTATUS_REPREPARE, 0);
}

}  // namespace

PreparedStatements::Prepared::Prepared(Statement compiled)
    : statement(std::move(compiled)),
      columns_(resultColumns(statement.get())),
      compilations_(recompilations(statement)) {}

const ResultColumns& PreparedStatements::Prepared::columns() {
    int now = recompilations(statement);
    if (now != compilations_) {
        columns_ = resultColumns(statement.get());
        compilations_ = now;
    }
    return columns_;
}

PreparedStatements::Prepared* PreparedStatements::find(const std::string& sql) {
    auto it = statements_.find(sql);
    return it == statements_.end() ? nullptr : &it->second;
}

PreparedStatements::Prepared& PreparedStatements::add(const std::string& sql, Statement statement) {
    // Reaching capacity empties the whole map, so any pointer or reference returned by an earlier
    // find or add no longer refers to a kept entry.
    if (statements_.size() >= capacity)
        clear();
    // If the text is already kept, try_emplace keeps the old entry and the statement passed in is
    // destroyed unused.
    return statements_.try_emplace(sql, std::move(statement)).first->second;
}

}  // namespace talvo
