#include "CancelSignals.h"

namespace talvo::update {

namespace {

volatile std::sig_atomic_t cancelRequested = 0;

extern "C" void requestCancel(int) {
    cancelRequested = 1;
}

}  // namespace

CancelSignals::CancelSignals() {
    cancelRequested = 0;
    struct sigaction action = {};
    action.sa_handler = requestCancel;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes resume: the run looks at the flag at its own safe points.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(watched); ++i)
        sigaction(watched[i], &action, &previous_[i]);
}

CancelSignals::~CancelSignals() {
    for (size_t i = 0; i < std::size(watched); ++i)
        sigaction(watched[i], &previous_[i], nullptr);
}

bool CancelSignals::requested() const {
    return cancelRequested != 0;
}

}  // namespace talvo::update
