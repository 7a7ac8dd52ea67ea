/*
 * Builds a statement in three parts kept in step. The text gets each value written out as SQL, and
 * the shape gets a ? in its place. The values list gets what will be bound, so the nth ? of the
 * shape matches the nth entry of values_. Every append method adds to all three in the same order.
 */
#include "SqlText.h"

namespace talvo {

SqlText::SqlText(std::string_view fixed) {
    // Room for what usually follows: the run's statements are a few hundred bytes with a
    // handful of values.
    text_.reserve(fixed.size() + 256);
    shape_.reserve(fixed.size() + 256);
    values_.reserve(4);
    append(fixed);
}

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
    // Written straight into the text: this runs for every key and text of every statement.
    text_ += '\'';
    // Each pass copies up to and including the next quote, then adds a second one; for it's the
    // text gets 'it''s'. With no quote left, substr with npos copies the rest.
    for (size_t from = 0;;) {
        size_t quote = value.find('\'', from);
        text_.append(
            value.substr(from, quote == std::string_view::npos ? quote : quote + 1 - from));
        if (quote == std::string_view::npos)
            break;
        text_ += '\'';
        from = quote + 1;
    }
    text_ += '\'';
    shape_ += '?';
    // The bound value is the raw text, without the doubled quotes.
    values_.emplace_back(std::in_place_type<std::string>, value);
    return *this;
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
        // High half first: a byte of 0x3A becomes the digits 3A.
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
