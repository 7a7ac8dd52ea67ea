#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace talvo {

// The bytes of a BLOB, apart from a text that holds the same bytes.
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

// A value the engine receives for one parameter of a compiled statement, as it is: a text, a
// whole number, an 8-byte number or a BLOB.
using BoundValue = std::variant<std::string, std::int64_t, double, Blob>;

}  // namespace talvo
