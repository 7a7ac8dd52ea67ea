#pragma once

#include <cstdint>
#include <string_view>

namespace talvo {

// The length of a UTF-8 text in UTF-16 code units, as the classic runtime counted characters:
// one for each character, two for one beyond the basic plane (a four-byte sequence).
constexpr int64_t utf16Length(std::string_view utf8) {
    int64_t units = 0;
    for (char c : utf8) {
        unsigned char byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace talvo
