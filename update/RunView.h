#pragma once

#include <string>

namespace talvo::update {

// What the update run shows while it works: the status line, the progress bar and the button.
class RunView {
  public:
    virtual ~RunView() = default;

    virtual void showStatus() = 0;                           // Label2.Visible = True
    virtual void setStatus(const std::string& caption) = 0;  // Label2.Caption
    virtual void setProgressMax(float max) = 0;              // Prb1.Max
    virtual void setProgressValue(float value) = 0;          // Prb1.Value
    virtual void hideProgress() = 0;                         // Prb1.Visible = False
    virtual void disableStart() = 0;                         // Command1.Enabled = False
    // Asked at each safe point of the run (before the first write, between persons, before the
    // commit): true stops the run there and rolls back all of it.
    virtual bool cancelRequested() { return false; }
};

}  // namespace talvo::update
