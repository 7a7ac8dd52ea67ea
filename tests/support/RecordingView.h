/*
 * Records each call a run makes on its view. The one-time calls set flags, and every status
 * caption and progress value is kept in call order. Only the last maximum is kept, and it stays
 * 100 until the run sets one.
 */
#pragma once

#include <string>
#include <vector>

#include "update/RunView.h"

namespace talvo::test {

// A run view that remembers everything the run showed.
struct RecordingView : update::RunView {
    bool statusShown = false, progressHidden = false, startDisabled = false;
    std::vector<std::string> captions;
    std::vector<float> values;
    float max = 100;

    void showStatus() override { statusShown = true; }
    void setStatus(const std::string& caption) override { captions.push_back(caption); }
    void setProgressMax(float m) override { max = m; }
    void setProgressValue(float v) override { values.push_back(v); }
    void hideProgress() override { progressHidden = true; }
    void disableStart() override { startDisabled = true; }
};

}  // namespace talvo::test
