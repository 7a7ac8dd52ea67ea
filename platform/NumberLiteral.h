#pragma once

#include <string>

namespace talvo {

// The text of an 8-byte number as a statement writes it, in plain digits, never exponent form,
// that the database engine reads back as exactly this number: a whole number below 2^63 as its
// own digits, any other number in the fewest significant digits the engine reads back exactly.
// (The engine's reading of a decimal text is not always the correctly rounded one:
// "0.1281468258239329" reads one unit in the last place off, its 17-digit form reads right.) A
// non-finite number, or one the engine reads back from no text, raises overflow.
std::string numberLiteral(double value);

// Whether the engine reads a plain decimal text as exactly this number.
bool engineReadsAs(const std::string& text, double value);

}  // namespace talvo
