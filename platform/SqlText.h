#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvo {

// A statement the program writes itself, from fixed SQL and quoted values. It holds the text
// exactly as it is logged and stored, and beside it the same statement with each quoted value
// a parameter, so that the connection finds the compiled statement by its shape and binds the
// values without reading the text again (Connection::Execute(const SqlText&)).
//
// Only quoted text values become parameters, as with a text the connection is handed whole;
// numbers and NULL are fixed SQL. A value in a query's result columns must be fixed SQL too: as
// a parameter it would give its column another name.
class SqlText {
  public:
    SqlText() = default;
    explicit SqlText(std::string_view fixed) { append(fixed); }

    // Fixed SQL, the same in the text and the shape. It holds no quoted literal of its own
    // unless that literal is meant to be part of the shape.
    SqlText& append(std::string_view fixed);
    // A text value: between single quotes with its own quotes doubled in the text, a parameter
    // in the shape.
    SqlText& appendQuoted(std::string_view value);
    // Another statement's text, shape and values, in that order after this one's.
    SqlText& append(const SqlText& other);

    const std::string& text() const { return text_; }
    const std::string& shape() const { return shape_; }
    const std::vector<std::string>& values() const { return values_; }

  private:
    std::string text_;
    std::string shape_;
    std::vector<std::string> values_;
};

}  // namespace talvo
