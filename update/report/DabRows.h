#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Connection.h"

namespace talvo::update {

// Reads of dab for the report, beside the run's own statements: they are not logged (the log
// holds what the run sends), and every value is read as its stored text, so that no stored
// value (a REAL infinity, a BLOB) can stop the run or the report.

// The rowid of every dab row, in the order the run reads them ("select * from dab order by
// 序号"): the index on 序号 gives the rows of one key in the order of their rowids to both.
Recordset dabRowidsInRunOrder(Connection& connection);

// One dab row as the database holds it now.
struct DabRow {
    bool found = false;  // false: no row has the rowid (any more)
    std::string key, name, unitCode, unitName, allowance, total;
};
DabRow readDabRow(Connection& connection, std::int64_t rowid);
// Many at once, in the order of `rowids` (0 reads nothing): one query a few thousand rows.
std::vector<DabRow> readDabRows(Connection& connection, const std::vector<std::int64_t>& rowids);

// A cell of a query above as text; Null as empty text.
std::string storedText(const Recordset& rows, const char* column);

}  // namespace talvo::update
