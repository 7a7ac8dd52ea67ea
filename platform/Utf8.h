#pragma once

#include <cstddef>
#include <string_view>

namespace talvo {

struct Utf8Character {
    std::size_t length;  // bytes; 1 for a byte that starts no valid character
    char32_t code;
    bool valid;
};

// The character that starts at `at`. Stray continuation bytes, cut or overlong sequences,
// surrogates and code points beyond Unicode are not characters: each such byte stands alone,
// invalid.
constexpr Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 0;
    bool valid = length > 0 && at + length <= text.size();
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; valid && k < length; ++k) {
        auto next = static_cast<unsigned char>(text[at + k]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= smallest[length] && code <= 0x10FFFF &&
            !(code >= 0xD800 && code <= 0xDFFF);
    return valid ? Utf8Character{length, code, true} : Utf8Character{1, byte, false};
}

}  // namespace talvo
