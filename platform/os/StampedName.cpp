/*
 * Formats local times for file names and finds the files stamped with them. stampOf takes apart
 * the text after a stem into a Stamp. stampedFilesNewestFirst lists a folder, keeps the regular
 * files named stem + stamp + suffix, and sorts them by Stamp, newest first.
 */
#include "StampedName.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace talvo::os {

namespace fs = std::filesystem;

std::string localTimeText(std::time_t at, const char* format) {
    std::tm local{};
    localtime_r(&at, &local);
    char text[64];
    // strftime returns 0 when the result does not fit in 64 bytes, and the text is then empty.
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

std::string fileTimestamp(std::time_t now) {
    return localTimeText(now, "%Y%m%d-%H%M%S");
}

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<Stamp> stampOf(std::string_view rest) {
    // Only the digit positions are checked, not whether the month or hour is in range.
    // "20261212-154130" gives sequence 1, and "20261212-154130-3" gives sequence 3. A lone
    // trailing "-" fails, because an empty text is not allDigits.
    if (rest.size() < 15 || !allDigits(rest.substr(0, 8)) || rest[8] != '-' ||
        !allDigits(rest.substr(9, 6)))
        return std::nullopt;
    Stamp stamp{std::string(rest.substr(0, 15)), 1};
    rest.remove_prefix(15);
    if (rest.empty())
        return stamp;
    // More digits than a long holds name no file this program made.
    if (rest[0] != '-' || !allDigits(rest.substr(1)) || rest.size() > 10)
        return std::nullopt;
    stamp.sequence = std::stol(std::string(rest.substr(1)));
    return stamp;
}

std::vector<std::string> stampedFilesNewestFirst(const std::string& folder, const std::string& stem,
                                                 const std::string& suffix) {
    std::vector<std::pair<Stamp, std::string>> found;
    std::error_code ec;
    // The error_code form makes an unreadable or missing folder give an empty list instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The name must be long enough for both stem and suffix, start with the stem and end with
        // the suffix.
        if (name.size() < stem.size() + suffix.size() || name.rfind(stem, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        auto stamp = stampOf(
            std::string_view(name).substr(stem.size(), name.size() - stem.size() - suffix.size()));
        std::error_code statError;
        // is_regular_file follows links, so the is_symlink check is what leaves out links to
        // regular files. A stat error reads as false, and the entry is skipped.
        if (!stamp || !entry.is_regular_file(statError) || entry.is_symlink(statError))
            continue;
        found.emplace_back(std::move(*stamp), entry.path().string());
    }
    // The pairs sort in descending order by time, then sequence, then path. A "-2" name therefore
    // comes before the plain name of the same second.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<std::string> paths;
    for (auto& [stamp, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

}  // namespace talvo::os
