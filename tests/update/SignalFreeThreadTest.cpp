#include <gtest/gtest.h>

#include <signal.h>

#include "update/SignalFreeThread.h"

// Ctrl-C and the termination signals go to the run's thread, which watches for them; a fault
// in the other thread stays that thread's.
TEST(SignalFreeThread, TheThreadTakesNoCancellingSignalsAndTheCallerKeepsItsMask) {
    bool blocked = false;
    std::thread worker = talvo::update::startSignalFreeThread([&] {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        blocked = sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM) &&
                  sigismember(&mask, SIGHUP) && !sigismember(&mask, SIGSEGV) &&
                  !sigismember(&mask, SIGBUS);
    });
    worker.join();
    EXPECT_TRUE(blocked);
    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    EXPECT_FALSE(sigismember(&mine, SIGINT));
}
