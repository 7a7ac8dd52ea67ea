#include "TerminalView.h"

namespace talvo::cli {

namespace {

bool isPersonCaption(const std::string& caption) {
    return caption.rfind("正在更新“", 0) == 0;
}

std::string clock(double seconds) {
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

void TerminalView::setStatus(const std::string& caption) {
    caption_ = caption;
    if (isPersonCaption(caption)) {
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
    if (lineOpen_)
        std::fputc('\n', out_);
    lineOpen_ = false;
    std::fflush(out_);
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

    std::string line = "\r\033[K" + caption_;
    if (max_ > 0) {  // no bar before the persons
        constexpr int width = 24;
        int filled = static_cast<int>(width * value_ / max_);
        double elapsed = std::chrono::duration<double>(now - started_).count();
        double rate = elapsed > 0 ? value_ / elapsed : 0;
        double left = rate > 0 ? (max_ - value_) / rate : 0;
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, " %.0f/%.0f 人  %.0f 人/秒  剩余 %s", value_, max_,
                      rate, clock(left).c_str());
        line += " [" + std::string(filled, '#') + std::string(width - filled, '-') + "]" + numbers;
    }
    std::fprintf(out_, "%s", line.c_str());
    std::fflush(out_);
    lineOpen_ = true;
}

}  // namespace talvo::cli
