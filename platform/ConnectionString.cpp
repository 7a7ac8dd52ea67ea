/*
 * Parses an ODBC connection text into upper-cased keys and their values in one pass, and writes a
 * value back in the form that pass reads unchanged. The constructor walks the text pair by pair.
 * It takes each key up to its first "=", then either a braced value up to its closing brace or a
 * plain value up to the next ";". value normalizes its key the same way before the lookup, and
 * quoted is the inverse of the brace rule.
 */
#include "ConnectionString.h"

#include <algorithm>

#include "AsciiText.h"
#include "RuntimeError.h"

namespace talvo {

// Trims the blanks that isSqlBlank recognizes from both ends before upper-casing, so " dbq " and
// "DBQ" name the same key.
static std::string upperKey(std::string_view key) {
    size_t first = skipSqlBlanks(key, 0);
    size_t last = key.size();
    while (last > first && isSqlBlank(key[last - 1]))
        --last;
    return asciiUpper(key.substr(first, last - first));
}

ConnectionString::ConnectionString(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        // Consecutive or trailing semicolons, as in "DBQ=a;;PWD=b;", are skipped rather than read
        // as keys.
        if (semi == i) {  // an empty pair
            ++i;
            continue;
        }
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq))
            throw RuntimeError(RuntimeError::BadConnectionString,
                               "连接字符串格式不正确：“" + text.substr(i, semi - i) + "”缺少“=”");
        // Only the first "=" splits a pair: "PWD=a=b" gives PWD the value "a=b".
        std::string key = upperKey(text.substr(i, eq - i));
        if (key.empty())
            throw RuntimeError(RuntimeError::BadConnectionString, "连接字符串格式不正确：键名为空");
        size_t start = eq + 1;
        std::string value;
        if (start < text.size() && text[start] == '{') {
            // "}}" inside braces is one "}"; a single "}" closes the value.
            size_t at = start + 1;
            for (;; ++at) {
                if (at >= text.size())
                    throw RuntimeError(RuntimeError::BadConnectionString,
                                       "连接字符串格式不正确：“{”没有对应的“}”");
                if (text[at] != '}') {
                    value += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == '}') {
                    value += '}';
                    ++at;
                } else {
                    break;
                }
            }
            size_t next = text.find(';', at + 1);
            // Only spaces and tabs may stand between the closing brace and the next ";" or the
            // end, so "{a}b;" is refused.
            if (text.find_first_not_of(" \t", at + 1) < next)
                throw RuntimeError(RuntimeError::BadConnectionString,
                                   "连接字符串格式不正确：“}”之后缺少“;”");
            i = next == std::string::npos ? text.size() : next + 1;
        } else {
            // A plain value is kept as written, blanks included, up to the ";" or the end of the
            // text.
            size_t end = semi == std::string::npos ? text.size() : semi;
            value = text.substr(start, end - start);
            i = end + 1;
        }
        // A repeated key keeps its last value. Example: "DBQ={a;b}}c};dbq=x" leaves DBQ as "x";
        // without the second pair it would be "a;b}c".
        pairs_[key] = value;
    }
}

std::string ConnectionString::value(const std::string& key) const {
    auto it = pairs_.find(upperKey(key));
    return it == pairs_.end() ? std::string() : it->second;
}

std::string ConnectionString::quoted(const std::string& value) {
    // Example: " x" becomes "{ x}", "a}b" becomes "{a}}b}", and empty text stays empty. "=" needs
    // no braces because only a pair's first "=" splits it.
    bool plain = value.find_first_of(";{}") == std::string::npos &&
                 (value.empty() || (!isSqlBlank(value.front()) && !isSqlBlank(value.back())));
    if (plain)
        return value;
    std::string text = "{";
    for (char c : value)
        text += c == '}' ? std::string("}}") : std::string(1, c);
    return text + "}";
}

}  // namespace talvo
