#pragma once

#include <string>

#include "platform/Statement.h"

struct sqlite3;

namespace talvo::sample {

// The payroll tables as the payroll application lays them out.
const char* payrollSchema();

// An open SQLCipher handle on a new payroll database, keyed with the program's password and
// holding the empty tables (those of `schema`, by default the payroll application's). Raises an
// error when the file exists already: nothing is ever overwritten.
class NewPayrollDatabase {
  public:
    explicit NewPayrollDatabase(const std::string& path, const std::string& key,
                                const std::string& schema = payrollSchema());

    sqlite3* handle() const { return db_.get(); }
    // Runs statements that return no rows; raises on error.
    void exec(const std::string& sql);

  private:
    DatabaseHandle db_;
};

}  // namespace talvo::sample
