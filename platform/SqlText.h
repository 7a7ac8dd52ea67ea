#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BoundValue.h"

namespace talvo {

// A statement the program writes itself, from fixed SQL and values. It holds the text exactly
// as it is logged and stored, and beside it the same statement with each value a parameter, so
// that the connection finds the compiled statement by its shape and binds the values as they
// are, without reading the text again (Connection::Execute(const SqlText&)).
//
// A value in a query's result columns must be fixed SQL: as a parameter it would give its
// column another name.
class SqlText {
  public:
    SqlText() = default;
    explicit SqlText(std::string_view fixed);

    // Fixed SQL, the same in the text and the shape.
    SqlText& append(std::string_view fixed);
    // A text value: between single quotes with its own quotes doubled in the text.
    SqlText& appendQuoted(std::string_view value);
    // A whole number: its digits in the text.
    SqlText& appendNumber(std::int64_t value);
    // An 8-byte number, shown in the text as `shown`; the engine receives the number itself, not
    // its reading of the text, which is not always the nearest number.
    SqlText& appendNumber(double value, std::string_view shown);
    // A BLOB: X'…' with two hex digits a byte in the text.
    SqlText& appendBlob(std::string_view bytes);
    // Another statement's text, shape and values, in that order after this one's.
    SqlText& append(const SqlText& other);

    const std::string& text() const { return text_; }
    const std::string& shape() const { return shape_; }
    const std::vector<BoundValue>& values() const { return values_; }

  private:
    SqlText& appendValue(std::string_view shown, BoundValue value);

    std::string text_;
    std::string shape_;
    std::vector<BoundValue> values_;
};

}  // namespace talvo
