#include "SqlText.h"

namespace talvo {

SqlText& SqlText::append(std::string_view fixed) {
    text_ += fixed;
    shape_ += fixed;
    return *this;
}

SqlText& SqlText::appendQuoted(std::string_view value) {
    text_ += '\'';
    for (char c : value) {
        text_ += c;
        if (c == '\'')
            text_ += '\'';
    }
    text_ += '\'';
    shape_ += '?';
    values_.emplace_back(value);
    return *this;
}

SqlText& SqlText::append(const SqlText& other) {
    text_ += other.text_;
    shape_ += other.shape_;
    values_.insert(values_.end(), other.values_.begin(), other.values_.end());
    return *this;
}

}  // namespace talvo
