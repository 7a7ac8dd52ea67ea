#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SqlText.h"
#include "platform/Variant.h"

// Builders of the INSERT and UPDATE statements the run executes, and the text splitting they use.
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
// names another number of fields than there are values. The statement keeps its values apart
// from its text, as the run executes it.
SqlText BuildInsertSQL(const std::string& table, const std::string& fields,
                       const ValueArray& values);

// "Update t Set a='x',b=1 Where <where>", the where-clause appended as passed; the empty text as
// for BuildInsertSQL.
SqlText BuildUpdateSQL(const std::string& table, const SqlText& where, const std::string& fields,
                       const ValueArray& values);

Variant NullToDefault(const Variant& value, const Variant& defaultValue);

// The text one value is written as in a statement. Single quotes inside a text are doubled, so
// that no value can end its literal early; a number is plain digits, never exponent form.
std::string sqlLiteral(const Variant& value);

}  // namespace talvo::ModSQL
