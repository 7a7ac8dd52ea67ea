#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FakeSystemProbe.h"
#include "TempFolder.h"
#include "platform/Statement.h"

struct sqlite3;

namespace talvo::test {

// Opens an existing database file with a key, for the tests' own reads and writes.
class RawDatabase {
  public:
    RawDatabase(const std::string& path, const std::string& key);
    void exec(const std::string& sql) const;
    std::vector<std::string> rows(const std::string& sql) const;

  private:
    DatabaseHandle db_;
};

// A payroll folder "D:\工资" on a faked USB stick, with the program placed in it and, unless
// asked otherwise, an empty payroll database zod.mdb keyed with the program's password.
class PayrollFolder {
  public:
    explicit PayrollFolder(bool withDatabase = true);

    std::string drivePath() const { return "D:\\工资"; }
    std::string nativeFolder() const { return native_; }
    std::string databasePath() const { return native_ + "/zod.mdb"; }
    FakeSystemProbe& probe() { return *probe_; }

    // Statements on the database through a connection of its own.
    void exec(const std::string& sql) const;
    // Rows as texts, NULL as "<NULL>", columns joined with "|".
    std::vector<std::string> rows(const std::string& sql) const;
    std::string value(const std::string& sql) const;

  private:
    const RawDatabase& raw() const;

    TempFolder temp_;
    std::string native_;
    std::shared_ptr<FakeSystemProbe> probe_;
    std::unique_ptr<ProbeInstallation> installation_;
    mutable std::unique_ptr<RawDatabase> raw_;  // keying costs a key derivation: once
};

// A gzbd row of the 23 written columns, everything else left empty ("" text).
struct ChangeRecord {
    std::string key, reason, month, category, position;
    std::string total, allowance, postSalary, scalePay;
    std::string unitCode = "0101", unitName = "澄岚市财政局";
};
std::string insertChangeRecordSql(const ChangeRecord& r);

}  // namespace talvo::test
