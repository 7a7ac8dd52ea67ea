#pragma once

#include <string>
#include <string_view>

namespace talvo::cli {

// The columns a UTF-8 text takes on a terminal: two for East Asian wide and fullwidth
// characters (and, to be safe, for the punctuation a Chinese terminal may draw wide, such as
// “ ” …), none for combining marks, one for the rest.
int displayWidth(std::string_view text);

struct Progress {
    std::string caption;  // the status, e.g. 正在更新“张三”的工资......
    double done = 0, total = 0;
    double elapsedSeconds = 0;
};

// The live progress line, at most columns - 1 display columns wide so that the terminal never
// wraps it: the caption, a bar, persons done of all, the rate and the time left. On a narrower
// terminal the bar shrinks and goes first, then the caption is shortened, then the rate goes,
// then the caption, then the time left. Control characters in the caption are shown as "?".
std::string progressLine(const Progress& progress, int columns);

}  // namespace talvo::cli
