#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "update/OrderedWorker.h"

using talvo::update::OrderedWorker;

namespace {

void takeABreath() {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace

// A consumer slower than the producer, with little room between them: every item arrives once,
// in the order pushed, and what runs last runs after the last item.
TEST(OrderedWorker, ConsumesEveryItemInOrderThenRunsTheLastStep) {
    for (std::size_t batch : {1u, 7u, 256u}) {
        std::vector<int> seen;
        bool lastAfterAll = false;
        OrderedWorker<int> worker(
            [&](const int& i) {
                if (i % 97 == 0)
                    takeABreath();
                seen.push_back(i);
            },
            batch, 2);
        for (int i = 0; i < 5000; ++i)
            worker.push(i);
        worker.finish([&] { lastAfterAll = seen.size() == 5000; });
        worker.wait();
        ASSERT_EQ(seen.size(), 5000u) << "batch " << batch;
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(seen[i], i) << "batch " << batch;
        EXPECT_TRUE(lastAfterAll) << "batch " << batch;
    }
}

// A failing item stops the consumer there: the producer is not held back waiting for room,
// the failure comes back from wait(), and the last step does not run.
TEST(OrderedWorker, AFailureReachesTheProducerAndStopsTheRest) {
    std::vector<int> seen;
    bool lastRan = false;
    OrderedWorker<int> worker(
        [&](const int& i) {
            if (i == 300)
                throw std::runtime_error("no room");
            seen.push_back(i);
        },
        10, 1);
    for (int i = 0; i < 20000; ++i)
        worker.push(i);
    worker.finish([&] { lastRan = true; });
    EXPECT_THROW(worker.wait(), std::runtime_error);
    ASSERT_EQ(seen.size(), 300u);
    EXPECT_EQ(seen.back(), 299);
    EXPECT_FALSE(lastRan);
}

// A worker given up (an error elsewhere ended the run) stops without consuming what waits.
TEST(OrderedWorker, OneGivenUpEndsWithoutTheItemsWaiting) {
    int consumed = 0;
    {
        OrderedWorker<int> worker(
            [&](const int&) {
                ++consumed;
                takeABreath();
            },
            1, 1000);
        for (int i = 0; i < 1000; ++i)
            worker.push(i);
    }
    EXPECT_LT(consumed, 1000);
}

// Ctrl-C and the termination signals go to the run's thread, which watches for them; a fault
// in the worker stays the worker's.
TEST(OrderedWorker, TheWorkerTakesNoSignals) {
    bool blocked = false;
    OrderedWorker<int> worker([&](const int&) {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        blocked = sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM) &&
                  sigismember(&mask, SIGHUP) && !sigismember(&mask, SIGSEGV) &&
                  !sigismember(&mask, SIGBUS);
    });
    worker.push(1);
    worker.finish();
    worker.wait();
    EXPECT_TRUE(blocked);
    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    EXPECT_FALSE(sigismember(&mine, SIGINT));
}
