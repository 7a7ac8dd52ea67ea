#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace talvo::update {

// Starts a thread that takes no signals: Ctrl-C and the termination signals keep reaching the
// run's own thread, which watches for them (CancelSignals), as they did before there was a
// second thread.
template <class Work>
std::thread startSignalFreeThread(Work&& work) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);  // the new thread inherits the mask
    struct Restore {
        sigset_t mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};
    return std::thread(std::forward<Work>(work));
}

}  // namespace talvo::update
