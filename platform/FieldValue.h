#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Recordset.h"
#include "Variant.h"

struct sqlite3_stmt;

namespace talvo {

// The kind a declared column type stands for: TEXT/VARCHAR/CHAR String, INTEGER/LONG Long,
// SMALLINT/SHORT Integer, REAL/DOUBLE/FLOAT Double, SINGLE Single, CURRENCY/MONEY Currency,
// DECIMAL/NUMERIC Decimal, DATETIME/DATE Date, BIT/BOOLEAN/YESNO Boolean, BYTE/TINYINT Byte.
// Nothing for an unknown or missing type.
std::optional<Variant::Kind> kindOfDeclaredType(const char* declaredType);

// The result columns of a compiled statement: their names and declared kinds.
struct ResultColumns {
    std::shared_ptr<const ColumnNames> names;
    std::vector<std::optional<Variant::Kind>> kinds;
};
ResultColumns resultColumns(sqlite3_stmt* statement);

// Adds the value of a result column to a recordset, of the declared kind where that kind holds
// the stored value as it is; otherwise (text in a number column, an integer too large for the
// kind, a yes/no column holding 19, text in a date column, a BLOB anywhere) or where no type was
// declared, the stored value's own class decides. Nothing stored is lost: an integer keeps all
// its digits, a yes/no value its number, a BLOB its bytes.
void addField(Recordset& rows, sqlite3_stmt* statement, int column,
              std::optional<Variant::Kind> declared);

}  // namespace talvo
