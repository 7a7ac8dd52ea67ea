#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SqlText.h"
#include "platform/Variant.h"

// Builders of the INSERT and UPDATE texts the run executes, and the text splitting they use.
namespace talvo::ModSQL {

using ValueArray = std::vector<Variant>;

// The number of pieces SplitText returns: 0 for a text without the delimiter. Positions and
// counts are 16-bit: a delimiter beyond position 32,767 or more pieces than that overflow.
int16_t CountPieces(const std::string& text, const std::string& delim);

// "a,b" → {"a","b"}; "a,,b" → {"a","","b"}; "a,b," → {"a","b"}; "," → {""}; no delimiter →
// nothing.
std::optional<std::vector<std::string>> SplitText(const std::string& text,
                                                  const std::string& delim);

// "Insert into t(a,b) Values ('x',1)", or the empty text when the field list has no comma or
// names another number of fields than there are values.
std::string BuildInsertSQL(const std::string& table, const std::string& fields,
                           const ValueArray& values);
// The same statement with its quoted values kept apart, as the run executes it.
SqlText InsertStatement(const std::string& table, const std::string& fields,
                        const ValueArray& values);

// "Update t Set a='x',b=1 Where <where>", the where-clause appended as passed; the empty text as
// for BuildInsertSQL.
std::string BuildUpdateSQL(const std::string& table, const std::string& where,
                           const std::string& fields, const ValueArray& values);
SqlText UpdateStatement(const std::string& table, const SqlText& where, const std::string& fields,
                        const ValueArray& values);

Variant NullToDefault(const Variant& value, const Variant& defaultValue);

// One value as an SQL literal of its kind. Single quotes inside a text are doubled, so that no
// value can end its literal early.
std::string sqlLiteral(const Variant& value);
// The same literal appended to a statement: a quoted one as a value, any other as fixed SQL.
void appendLiteral(SqlText& sql, const Variant& value);

// A text between single quotes, its own single quotes doubled.
std::string quoted(const std::string& text);
// The text with its single quotes doubled, to stand inside a quoted literal of a query.
std::string doubledQuotes(const std::string& text);

}  // namespace talvo::ModSQL
