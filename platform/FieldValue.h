#pragma once

#include <optional>

#include "Recordset.h"
#include "Variant.h"

struct sqlite3_stmt;

namespace talvo {

// The kind a declared column type stands for: TEXT/VARCHAR/CHAR String, INTEGER/LONG Long,
// SMALLINT/SHORT Integer, DOUBLE/FLOAT Double, REAL/SINGLE Single, CURRENCY/MONEY Currency,
// DECIMAL/NUMERIC Decimal, DATETIME/DATE Date, BIT/BOOLEAN/YESNO Boolean, BYTE/TINYINT Byte.
// Nothing for an unknown or missing type.
std::optional<Variant::Kind> kindOfDeclaredType(const char* declaredType);

// Adds the value of a result column to a recordset, of the declared kind; where the stored
// value does not fit that kind (text in a number column), or no type was declared, the stored
// value's own class decides.
void addField(Recordset& rows, sqlite3_stmt* statement, int column,
              std::optional<Variant::Kind> declared);

}  // namespace talvo
