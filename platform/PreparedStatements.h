#pragma once

#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace talvo {

// Compiled statements kept by their text, for texts that recur with other values bound. Full, it
// starts over: the run uses a handful of shapes, so that is rare.
class PreparedStatements {
  public:
    PreparedStatements() = default;
    ~PreparedStatements() { clear(); }
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    sqlite3_stmt* find(const std::string& sql) const;
    void add(const std::string& sql, sqlite3_stmt* statement);
    void clear();

  private:
    static constexpr size_t capacity = 64;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace talvo
