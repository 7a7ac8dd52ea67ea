#pragma once

#include <map>
#include <string>
#include <vector>

namespace talvo::test {

// What a payroll database holds, person by person, to compare two databases or one database
// before and after.
struct PayrollState {
    std::map<std::string, std::string> persons;  // 序号 → the dab row and the sorted gzbd rows
    std::vector<std::string> documents;          // jtwj
    std::vector<std::string> standard;           // distinct jtbt rows
    std::string integrity;                       // PRAGMA integrity_check

    bool operator==(const PayrollState&) const = default;
};

PayrollState readPayrollState(const std::string& databasePath);

}  // namespace talvo::test
