#pragma once

#include <map>
#include <string>

namespace talvo {

// An ODBC connection string: "KEY=value;" pairs, keys without regard to case. A value may stand
// in braces, "{...}", and then holds any character, ";" and "=" included, with "}" written
// "}}". Raises a connection-string error when a pair has no "=" or a brace is not closed.
class ConnectionString {
  public:
    explicit ConnectionString(const std::string& text);

    // The value of a key (without its braces), or empty text when it is absent.
    std::string value(const std::string& key) const;

    // A value as it must be written after "KEY=" to be read back unchanged: in braces when it
    // holds ";", "{", "}" or blanks at either end, as it is otherwise.
    static std::string quoted(const std::string& value);

  private:
    std::map<std::string, std::string> pairs_;  // keys upper-cased
};

}  // namespace talvo
