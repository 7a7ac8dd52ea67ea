#pragma once

#include <signal.h>

#include <csignal>
#include <iterator>

namespace talvo::update {

// While it lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP do not end the program: they ask the run
// to stop at its next safe point, where it rolls back everything it did. Ending the program in
// the middle would leave the transaction to the engine's journal and say nothing.
class CancelSignals {
  public:
    CancelSignals();
    ~CancelSignals();
    CancelSignals(const CancelSignals&) = delete;
    CancelSignals& operator=(const CancelSignals&) = delete;

    // A signal came since construction.
    bool requested() const;

    // The signals that cancel a run.
    static constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};

  private:
    struct sigaction previous_[std::size(watched)] = {};
};

}  // namespace talvo::update
