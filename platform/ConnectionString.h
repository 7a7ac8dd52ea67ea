#pragma once

#include <map>
#include <string>

namespace talvo {

// An ODBC connection string: "KEY=value;" pairs, keys without regard to case, values in braces
// where they hold a ";". Raises a connection-string error when a pair has no "=".
class ConnectionString {
  public:
    explicit ConnectionString(const std::string& text);

    // The value of a key, or empty text when it is absent.
    std::string value(const std::string& key) const;
    bool has(const std::string& key) const;

  private:
    std::map<std::string, std::string> pairs_;  // keys upper-cased
};

}  // namespace talvo
