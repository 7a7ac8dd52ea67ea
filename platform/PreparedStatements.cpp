#include "PreparedStatements.h"

#include <sqlite3.h>

namespace talvo {

PreparedStatements::Prepared* PreparedStatements::find(const std::string& sql) {
    auto it = statements_.find(sql);
    return it == statements_.end() ? nullptr : &it->second;
}

PreparedStatements::Prepared& PreparedStatements::add(const std::string& sql,
                                                      sqlite3_stmt* statement) {
    if (statements_.size() >= capacity)
        clear();
    return statements_[sql] = Prepared{statement, resultColumns(statement)};
}

void PreparedStatements::clear() {
    for (auto& [sql, p] : statements_)
        sqlite3_finalize(p.statement);
    statements_.clear();
}

}  // namespace talvo
