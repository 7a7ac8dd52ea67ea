#pragma once

#include <string>

struct sqlite3;

namespace talvo::sample {

// The payroll tables as the payroll application lays them out.
const char* payrollSchema();

// An open SQLCipher handle on a new payroll database, keyed with the program's password and
// holding the empty tables. Raises an error when the file exists already: nothing is ever
// overwritten.
class NewPayrollDatabase {
  public:
    explicit NewPayrollDatabase(const std::string& path, const std::string& key);
    ~NewPayrollDatabase();
    NewPayrollDatabase(const NewPayrollDatabase&) = delete;
    NewPayrollDatabase& operator=(const NewPayrollDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs statements that return no rows; raises on error.
    void exec(const std::string& sql);

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace talvo::sample
