#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "update/RunView.h"

namespace talvo::cli {

// The run on a terminal. The phase captions are lines of their own. Live, the persons' progress
// is one line redrawn in place, fitted to the terminal's width (ProgressLine): the status, a
// bar, persons done and total, the rate and the time left. Otherwise (a pipe or a file) only the
// phase lines are written.
class TerminalView : public update::RunView {
  public:
    // `columns`: the terminal's width, or 0 to ask the terminal at each redraw. `progress`:
    // where the live line is drawn (null: `out`).
    TerminalView(std::FILE* out, bool live, std::function<bool()> cancelRequested = {},
                 int columns = 0, std::FILE* progress = nullptr)
        : out_(out),
          progress_(progress ? progress : out),
          live_(live),
          cancelRequested_(std::move(cancelRequested)),
          columns_(columns) {}

    void showStatus() override {}
    void setStatus(const std::string& caption) override;
    void setProgressMax(float max) override { max_ = max; }
    void setProgressValue(float value) override;
    void hideProgress() override {}
    void disableStart() override {}
    bool cancelRequested() override { return cancelRequested_ && cancelRequested_(); }

    // Ends a progress line left open, so that what follows stands on a line of its own.
    void endLine();

  private:
    using Clock = std::chrono::steady_clock;
    void draw(bool force);
    int columns() const;

    std::FILE* out_;
    std::FILE* progress_;
    bool live_;
    std::function<bool()> cancelRequested_;
    int columns_;
    std::string caption_;
    float max_ = 0, value_ = 0;
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastDraw_{};
    bool lineOpen_ = false;
};

}  // namespace talvo::cli
