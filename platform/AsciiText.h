#pragma once

#include <string>
#include <string_view>

// Text rules of SQL words, driver names and type names: ASCII letters fold, every other byte
// (a UTF-8 character's included) stays as it is, whatever the process's locale.
namespace talvo {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

inline std::string asciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = asciiUpper(c);
    return upper;
}

constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// A character of an SQL word: a letter, a digit, an underscore or any byte of a UTF-8
// character (the payroll tables' names are Chinese).
constexpr bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (static_cast<unsigned char>(c) & 0x80);
}

// Whether the word (in lower case) stands at `pos` as a whole word, in any case.
constexpr bool keywordAt(std::string_view text, size_t pos, std::string_view word) {
    if (pos > text.size() || text.size() - pos < word.size() ||
        (pos > 0 && isWordChar(text[pos - 1])))
        return false;
    if (!equalIgnoringAsciiCase(text.substr(pos, word.size()), word))
        return false;
    size_t end = pos + word.size();
    return end == text.size() || !isWordChar(text[end]);
}

constexpr bool isSqlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr size_t skipSqlBlanks(std::string_view text, size_t pos) {
    while (pos < text.size() && isSqlBlank(text[pos]))
        ++pos;
    return pos;
}

}  // namespace talvo
