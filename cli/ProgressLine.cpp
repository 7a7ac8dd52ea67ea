#include "ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Utf8.h"

namespace talvo::cli {

namespace {

struct Range {
    char32_t first, last;
};

// East Asian Wide and Fullwidth blocks, and the ambiguous punctuation, arrows, box drawing
// and symbols that a terminal set up for Chinese draws two columns wide.
constexpr Range wide[] = {
    {0x1100, 0x115F},   {0x2010, 0x2027},   {0x2030, 0x203E},   {0x2190, 0x21FF},
    {0x2460, 0x24FF},   {0x2500, 0x26FF},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};
constexpr Range zeroWidth[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

bool within(const Range* begin, const Range* end, char32_t code) {
    return std::any_of(begin, end,
                       [code](const Range& r) { return code >= r.first && code <= r.last; });
}

// One character of the text: its bytes (a byte that starts no valid character stands alone)
// and its code point, or none for such a byte.
struct Character {
    std::string_view bytes;
    char32_t code;
    bool valid;
};

std::vector<Character> characters(std::string_view text) {
    std::vector<Character> out;
    for (size_t i = 0; i < text.size();) {
        auto [length, code, valid] = utf8CharacterAt(text, i);
        out.push_back({text.substr(i, length), code, valid});
        i += length;
    }
    return out;
}

int width(const Character& c) {
    if (!c.valid)
        return 1;  // shown as one replacement mark
    if (c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0))
        return 0;
    if (within(std::begin(zeroWidth), std::end(zeroWidth), c.code))
        return 0;
    return within(std::begin(wide), std::end(wide), c.code) ? 2 : 1;
}

// The caption as the line shows it: control characters and broken bytes as "?", without the
// trailing dots of the status text.
std::string shownCaption(const std::string& caption) {
    std::string out;
    for (const Character& c : characters(caption)) {
        bool control = c.valid && (c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0));
        out += !c.valid || control ? std::string("?") : std::string(c.bytes);
    }
    while (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

constexpr const char* ellipsis = "…";
constexpr int ellipsisWidth = 2;

// The text cut to at most `columns`, with an ellipsis where it was cut.
std::string shortened(const std::string& text, int columns) {
    if (displayWidth(text) <= columns)
        return text;
    std::string out;
    int used = 0;
    for (const Character& c : characters(text)) {
        if (used + width(c) > columns - ellipsisWidth)
            break;
        out += c.bytes;
        used += width(c);
    }
    return used + ellipsisWidth <= columns ? out + ellipsis : out;
}

std::string clock(double seconds) {
    long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "  ") + p;
    return out;
}

constexpr int widestBar = 24, narrowestBar = 8, shortestCaption = 12;

}  // namespace

int displayWidth(std::string_view text) {
    int total = 0;
    for (const Character& c : characters(text))
        total += width(c);
    return total;
}

std::string progressLine(const Progress& p, int columns) {
    const int room = std::max(0, columns - 1);
    const std::string caption = shownCaption(p.caption);
    const int captionWidth = displayWidth(caption);
    char number[64];

    std::snprintf(number, sizeof number, "%.0f/%.0f 人", p.done, p.total);
    const std::string counts = number;
    bool measured = p.elapsedSeconds > 0 && p.done > 0;
    double rate = measured ? p.done / p.elapsedSeconds : 0;
    std::snprintf(number, sizeof number, "%.0f 人/秒", rate);
    const std::string rateText = number;
    const std::string left =
        "剩余 " + (measured ? clock((p.total - p.done) / rate) : std::string("--:--"));

    const std::vector<std::string> tails[] = {{counts, rateText, left}, {counts, left}};
    for (const auto& parts : tails) {
        const std::string tail = joined(parts);
        const int space = room - displayWidth(tail) - 1;  // one blank before the tail
        const int barSpace = space - captionWidth - 3;    // " [" and "]"
        if (barSpace >= narrowestBar && p.total > 0) {
            int bar = std::min(widestBar, barSpace);
            int filled = static_cast<int>(bar * std::clamp(p.done / p.total, 0.0, 1.0));
            return caption + " [" + std::string(filled, '#') + std::string(bar - filled, '-') +
                   "] " + tail;
        }
        if (space >= std::min(captionWidth, shortestCaption))
            return shortened(caption, space) + " " + tail;
    }
    for (const auto& parts : {std::vector<std::string>{counts, left}, {counts}})
        if (displayWidth(joined(parts)) <= room)
            return joined(parts);
    return shortened(counts, room);
}

}  // namespace talvo::cli
