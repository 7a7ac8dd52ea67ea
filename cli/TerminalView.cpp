/*
 * Implements the run view for a terminal. A caption that begins with 正在更新“ only updates the live
 * progress line. Any other caption first ends that line and is then printed to out_ on a line of
 * its own. Progress values redraw the line on progress_ at most once every 100 ms, with a forced
 * redraw once the value reaches the maximum. lineOpen_ records that the cursor sits at the end of
 * a drawn line.
 */
#include "TerminalView.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "ProgressLine.h"

namespace talvo::cli {

namespace {

bool isPersonCaption(const std::string& caption) {
    return caption.rfind("正在更新“", 0) == 0;
}

}  // namespace

void TerminalView::setStatus(const std::string& caption) {
    caption_ = caption;
    if (isPersonCaption(caption)) {
        // When not live, a person caption is only kept in caption_ and nothing is written.
        if (live_)
            draw(false);
        return;
    }
    // A phase line stands on a line of its own, below the finished progress line.
    endLine();
    std::fprintf(out_, "%s\n", caption.c_str());
    std::fflush(out_);
}

void TerminalView::endLine() {
    // Only an open line gets a newline, so calling this twice in a row adds no blank line.
    if (lineOpen_)
        std::fputc('\n', progress_);
    lineOpen_ = false;
    std::fflush(progress_);
}

void TerminalView::setProgressValue(float value) {
    value_ = value;
    if (live_)
        draw(value_ >= max_);
}

void TerminalView::draw(bool force) {
    auto now = Clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    lastDraw_ = now;

    Progress progress{caption_, value_, max_,
                      std::chrono::duration<double>(now - started_).count()};
    std::string line = max_ > 0 ? progressLine(progress, columns())  // no bar before the persons
                                : progressLine({caption_, 0, 0, 0}, columns());
    // \r returns to the first column and \033[K erases to the end of the line, so a shorter line
    // leaves no tail of the longer one before it.
    std::fprintf(progress_, "\r\033[K%s", line.c_str());
    std::fflush(progress_);
    lineOpen_ = true;
}

int TerminalView::columns() const {
    if (columns_ > 0)
        return columns_;
    winsize size{};
    if (::ioctl(::fileno(progress_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // The order is the width given at construction, then the terminal, then COLUMNS. A non-number
    // such as COLUMNS=abc reads as 0 and falls back to 80.
    const char* fromEnvironment = std::getenv("COLUMNS");
    int fallback = fromEnvironment ? std::atoi(fromEnvironment) : 0;
    return fallback > 0 ? fallback : 80;
}

}  // namespace talvo::cli
