#pragma once

#include <signal.h>

#include <thread>
#include <utility>

#include "CancelSignals.h"

namespace talvo::update {

// Starts a thread that takes none of the signals that cancel a run: Ctrl-C and the termination
// signals keep reaching the run's own thread, which watches for them (CancelSignals), as they
// did before there was a second thread. A fault in the thread (SIGSEGV, SIGBUS) is still its
// own, for the sanitizers and the crash to tell.
template <class Work>
std::thread startSignalFreeThread(Work&& work) {
    sigset_t cancelling, previous;
    sigemptyset(&cancelling);
    for (int number : CancelSignals::watched)
        sigaddset(&cancelling, number);
    pthread_sigmask(SIG_BLOCK, &cancelling, &previous);  // the new thread inherits the mask
    struct Restore {
        sigset_t mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};
    return std::thread(std::forward<Work>(work));
}

}  // namespace talvo::update
