#pragma once

#include <string>

struct sqlite3;

namespace talvo {

// The few Access SQL forms the program sends, made readable to SQLite: a statement beginning
// "delete * from" loses its "*". Text inside string literals is never touched.
std::string adaptAccessSql(const std::string& sql);

// Registers val(x), Access's numeric value of a text, as a deterministic SQL function.
void registerAccessFunctions(sqlite3* db);

}  // namespace talvo
