#include "SqlText.h"

namespace talvo {

SqlText& SqlText::append(std::string_view fixed) {
    text_ += fixed;
    shape_ += fixed;
    return *this;
}

SqlText& SqlText::appendValue(std::string_view shown, BoundValue value) {
    text_ += shown;
    shape_ += '?';
    values_.push_back(std::move(value));
    return *this;
}

SqlText& SqlText::appendQuoted(std::string_view value) {
    std::string literal = "'";
    literal.reserve(value.size() + 2);
    for (char c : value) {
        literal += c;
        if (c == '\'')
            literal += '\'';
    }
    literal += '\'';
    return appendValue(literal, std::string(value));
}

SqlText& SqlText::appendNumber(std::int64_t value) {
    return appendValue(std::to_string(value), value);
}

SqlText& SqlText::appendNumber(double value, std::string_view shown) {
    return appendValue(shown, value);
}

SqlText& SqlText::appendBlob(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string literal = "X'";
    literal.reserve(bytes.size() * 2 + 3);
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        literal += hex[byte >> 4];
        literal += hex[byte & 0xF];
    }
    literal += '\'';
    return appendValue(literal, Blob{std::string(bytes)});
}

SqlText& SqlText::append(const SqlText& other) {
    text_ += other.text_;
    shape_ += other.shape_;
    values_.insert(values_.end(), other.values_.begin(), other.values_.end());
    return *this;
}

}  // namespace talvo
