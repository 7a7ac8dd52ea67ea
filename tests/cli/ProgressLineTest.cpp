/*
 * Tests displayWidth, which counts the terminal columns UTF-8 text takes, and progressLine, which
 * lays out one progress line for a given terminal width. The width table pins the counting that
 * fitting relies on: East Asian wide characters and emoji take two columns, combining marks none,
 * each broken byte one, and the escape character none. The layout test sweeps widths from 1 to 160
 * over awkward names, checking that the line fits and holds no control byte.
 */
#include <gtest/gtest.h>

#include "cli/ProgressLine.h"

using talvo::cli::displayWidth;
using talvo::cli::Progress;
using talvo::cli::progressLine;

TEST(ProgressLine, DisplayWidthCountsChineseTwice) {
    struct Case {
        const char* text;
        int columns;
    } cases[] = {
        {"", 0},
        {"abc 12", 6},
        {"张三", 4},
        {"正在更新“欧阳某某”的工资......", 32},  // the quotes may be drawn wide: counted so
        {"１２３", 6},                           // fullwidth digits
        {"한글", 4},
        {"e\xCC\x81", 1},         // e and a combining acute
        {"\xF0\x9F\x98\x80", 2},  // an emoji
        {"\xFF\xFE", 2},          // broken bytes, one mark each
        {"a\x1B[2Jb", 5},         // the escape character itself takes no column
    };
    // In "a\x1B[2Jb" only the escape byte is free, so a, [, 2, J and b give 5.
    for (const auto& c : cases)
        EXPECT_EQ(displayWidth(c.text), c.columns) << c.text;
}

// At every width the line stays inside the terminal, and the parts go in order.
TEST(ProgressLine, FitsEveryWidthWithThePartsThatMatterMost) {
    // The second entry has nothing done and no time elapsed. The third hides an escape sequence
    // and a broken byte in the name. The fourth has a name far wider than any terminal.
    const Progress progresses[] = {
        {"正在更新“欧阳某某某某”的工资......", 12345, 20000, 14.5},
        {"正在更新“张三”的工资......", 0, 20000, 0},
        {std::string("正在更新“\x1B]0;pwned\x07\xFF”的工资......"), 99999, 100000, 120},
        {"正在更新“" + std::string(300, 'W') + "”的工资......", 5, 100000, 1},
    };
    for (const auto& p : progresses) {
        for (int columns = 1; columns <= 160; ++columns) {
            std::string line = progressLine(p, columns);
            // The line never reaches the last column; std::max keeps the bound at 0 for a
            // one-column terminal.
            EXPECT_LE(displayWidth(line), std::max(0, columns - 1)) << columns << ": " << line;
            for (char c : line)
                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    << columns << ": " << line;
        }
    }
    // Worked example: 12345 done in 14.5 s gives 851.4 people per second shown as 851, and the
    // 7655 left take about 8.99 s, shown as 0:09.
    const Progress p = progresses[0];
    std::string at80 = progressLine(p, 80);
    EXPECT_NE(at80.find("欧阳某某某某"), std::string::npos) << at80;
    EXPECT_NE(at80.find("[#"), std::string::npos) << at80;
    EXPECT_NE(at80.find("12345/20000 人"), std::string::npos) << at80;
    EXPECT_NE(at80.find("851 人/秒"), std::string::npos) << at80;
    EXPECT_NE(at80.find("剩余 0:09"), std::string::npos) << at80;

    // At 40 columns the bar is the first part dropped, while the count and the time left stay.
    std::string at40 = progressLine(p, 40);
    EXPECT_EQ(at40.find("[#"), std::string::npos) << at40;
    EXPECT_NE(at40.find("12345/20000 人"), std::string::npos) << at40;
    EXPECT_NE(at40.find("剩余 0:09"), std::string::npos) << at40;

    // At 20 columns only the count survives, with nothing around it.
    std::string at20 = progressLine(p, 20);
    EXPECT_EQ(at20, "12345/20000 人") << at20;

    // With nothing done yet no rate exists, so the time left shows as dashes.
    EXPECT_NE(progressLine(progresses[1], 80).find("剩余 --:--"), std::string::npos);
    // The escape byte, the BEL byte and the broken 0xFF byte each become '?', so the name cannot
    // drive the terminal.
    EXPECT_NE(progressLine(progresses[2], 100).find("?]0;pwned??"), std::string::npos);
}
