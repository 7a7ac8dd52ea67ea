#pragma once

#include <cstdint>
#include <string>

#include "platform/Connection.h"

namespace talvo::update {

// Reads of dab for the report, beside the run's own statements: they are not logged (the log
// holds what the run sends), and every value is read as its stored text, so that no stored
// value (a REAL infinity, a BLOB) can stop the run or the report.

// Every dab row in the order the run reads them ("select * from dab order by 序号"): rowid,
// 序号, 津贴, 合计.
Recordset dabRowsInRunOrder(Connection& connection);

// One dab row as the database holds it now.
struct DabRow {
    bool found = false;  // false: no row has the rowid (any more)
    std::string key, name, unitCode, unitName, allowance, total;
};
DabRow readDabRow(Connection& connection, std::int64_t rowid);

// A cell of a query above as text; Null as empty text.
std::string storedText(const Recordset& rows, const char* column);

}  // namespace talvo::update
