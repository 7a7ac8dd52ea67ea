#pragma once

#include <string>
#include <unordered_map>

#include "FieldValue.h"

struct sqlite3_stmt;

namespace talvo {

// Compiled statements kept by their text, for texts that recur with other values bound, with
// their result columns worked out once. Full, it starts over: the run uses a handful of shapes.
class PreparedStatements {
  public:
    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        ResultColumns columns;
    };

    PreparedStatements() = default;
    ~PreparedStatements() { clear(); }
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    Prepared* find(const std::string& sql);
    Prepared& add(const std::string& sql, sqlite3_stmt* statement);
    void clear();

  private:
    static constexpr size_t capacity = 64;
    std::unordered_map<std::string, Prepared> statements_;
};

}  // namespace talvo
