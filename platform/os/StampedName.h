#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::os {

// `at` in local time, as strftime writes it with `format`.
std::string localTimeText(std::time_t at, const char* format);

// "20261212-154130", local time: the stamp in the names of the files a run leaves.
std::string fileTimestamp(std::time_t now);

// Where a stamped name stands among the names of one stem: its time, then its sequence, 1 for
// the plain name and N for the "-N" that a second file of the same second gets.
struct Stamp {
    std::string time;  // "YYYYMMDD-HHMMSS": compares as text in time order
    long sequence = 1;
    auto operator<=>(const Stamp&) const = default;
};

// The stamp of the rest of a name after its stem: "YYYYMMDD-HHMMSS" then nothing or "-" and
// digits; nothing for any other text (a ".part" copy in the making among them).
std::optional<Stamp> stampOf(std::string_view rest);

// The regular files (not links) in `folder` whose names are `stem`, a stamp and `suffix`, newest
// first, whatever order the folder lists them in.
std::vector<std::string> stampedFilesNewestFirst(const std::string& folder, const std::string& stem,
                                                 const std::string& suffix = {});

}  // namespace talvo::os
