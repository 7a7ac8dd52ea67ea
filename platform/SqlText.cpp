#include "SqlText.h"

namespace talvo {

SqlText& SqlText::append(std::string_view fixed) {
    text_ += fixed;
    shape_ += fixed;
    return *this;
}

SqlText& SqlText::appendQuoted(std::string_view value) {
    text_ += '\'';
    // Each quote of the value ends a run of bytes copied whole and is doubled.
    for (size_t from = 0;;) {
        size_t quote = value.find('\'', from);
        if (quote == std::string_view::npos) {
            text_.append(value.substr(from));
            break;
        }
        text_.append(value.substr(from, quote + 1 - from));
        text_ += '\'';
        from = quote + 1;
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
