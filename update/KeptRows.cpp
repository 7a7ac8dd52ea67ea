/*
 * Packs each PersonOutcome onto the end of one byte string and reads it back in the same field
 * order, so keep and unpack must list the same fields in the same order. Numbers are 32-bit values
 * in the machine's own byte order, and each text is its length as such a number followed by its
 * bytes. A person with nine empty texts and no withoutStandard entries takes 4 × 4 + 9 × 4 + 4 =
 * 56 bytes.
 */
#include "KeptRows.h"

#include <cstdint>
#include <cstring>

namespace talvo::update {

namespace {

// memcpy copies the value's bytes as they lie in memory, so nothing depends on the alignment of
// the string's buffer.
void putNumber(std::string& out, std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

void putText(std::string& out, const std::string& text) {
    putNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// at must point at a number written by putNumber. It is moved past the four bytes read.
std::uint32_t takeNumber(const std::string& in, std::size_t& at) {
    std::uint32_t value;
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return value;
}

// The text "abc" is read as the length 3 and then three bytes, which leaves at seven bytes further
// on.
std::string takeText(const std::string& in, std::size_t& at) {
    std::uint32_t size = takeNumber(in, at);
    std::string text = in.substr(at, size);
    at += size;
    return text;
}

}  // namespace

void KeptRows::keep(const PersonOutcome& p) {
    // The outcome enum is stored as its underlying number and comes back by a cast, so its values
    // must stay the same between keep and unpack.
    putNumber(packed_, static_cast<std::uint32_t>(p.effectiveMonth));
    for (int count : {p.laterCorrected, p.laterChanged, p.laterUnchanged})
        putNumber(packed_, static_cast<std::uint32_t>(count));
    for (const std::string* text :
         {&p.key, &p.name, &p.classification.category, &p.classification.position,
          &p.standardAmount, &p.allowanceBefore, &p.totalBefore, &p.allowanceAfter, &p.totalAfter})
        putText(packed_, *text);
    // The count goes first so that unpack can size withoutStandard before reading the pairs; each
    // entry is category, then position.
    putNumber(packed_, static_cast<std::uint32_t>(p.withoutStandard.size()));
    for (const Classification& c : p.withoutStandard) {
        putText(packed_, c.category);
        putText(packed_, c.position);
    }
}

// Reads one person starting at at and leaves at on the next person's first byte, which is how
// replay steps through the buffer.
PersonOutcome KeptRows::unpack(std::size_t& at) const {
    PersonOutcome p;
    p.effectiveMonth = static_cast<EffectiveMonthOutcome>(takeNumber(packed_, at));
    for (int* count : {&p.laterCorrected, &p.laterChanged, &p.laterUnchanged})
        *count = static_cast<int>(takeNumber(packed_, at));
    for (std::string* text :
         {&p.key, &p.name, &p.classification.category, &p.classification.position,
          &p.standardAmount, &p.allowanceBefore, &p.totalBefore, &p.allowanceAfter, &p.totalAfter})
        *text = takeText(packed_, at);
    p.withoutStandard.resize(takeNumber(packed_, at));
    for (Classification& c : p.withoutStandard) {
        c.category = takeText(packed_, at);
        c.position = takeText(packed_, at);
    }
    return p;
}

}  // namespace talvo::update
