#include "PreparedStatements.h"

#include <sqlite3.h>

namespace talvo {

sqlite3_stmt* PreparedStatements::find(const std::string& sql) const {
    auto it = statements_.find(sql);
    return it == statements_.end() ? nullptr : it->second;
}

void PreparedStatements::add(const std::string& sql, sqlite3_stmt* statement) {
    if (statements_.size() >= capacity)
        clear();
    statements_.emplace(sql, statement);
}

void PreparedStatements::clear() {
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    statements_.clear();
}

}  // namespace talvo
