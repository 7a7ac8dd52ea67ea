#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "SignalFreeThread.h"

namespace talvo::update {

// Hands items, in batches, to one worker thread that consumes them in the order given, so that
// work which follows the run (the report's rows) takes the other core instead of the run's
// time. A bounded number of batches wait: a slow consumer holds the producer back rather than
// letting the items pile up in memory.
// The worker takes no signals (startSignalFreeThread).
template <class Item>
class OrderedWorker {
  public:
    explicit OrderedWorker(std::function<void(const Item&)> consume, std::size_t batchSize = 256,
                           std::size_t batchesWaiting = 16)
        : consume_(std::move(consume)), batchSize_(batchSize), batchesWaiting_(batchesWaiting) {
        worker_ = startSignalFreeThread([this] { work(); });
    }

    // Items not consumed yet are dropped.
    ~OrderedWorker() { stop(); }

    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    void push(Item item) {
        filling_.push_back(std::move(item));
        if (filling_.size() >= batchSize_)
            handOver();
    }

    // Hands over the items not handed yet; the worker consumes every item, then runs `last`
    // (if given) and ends. Returns at once: wait() for the end. No push after this.
    void finish(std::function<void()> last = {}) {
        handOver();
        std::lock_guard lock(mutex_);
        last_ = std::move(last);
        ending_ = true;
        workArrived_.notify_one();
    }

    // Waits until the worker has ended (call finish() first). Raises what the consumer or
    // `last` raised, if anything: the items after a failed one were not consumed, and `last`
    // did not run.
    void wait() {
        if (worker_.joinable())
            worker_.join();
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    void handOver() {
        if (filling_.empty())
            return;
        std::unique_lock lock(mutex_);
        roomLeft_.wait(lock, [&] { return waiting_.size() < batchesWaiting_ || failed_; });
        if (!failed_)
            waiting_.push_back(std::move(filling_));
        filling_.clear();
        workArrived_.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            waiting_.clear();
            last_ = nullptr;
            ending_ = true;
        }
        workArrived_.notify_one();
        if (worker_.joinable())
            worker_.join();
    }

    void work() {
        for (;;) {
            std::vector<Item> batch;
            std::function<void()> last;
            {
                std::unique_lock lock(mutex_);
                workArrived_.wait(lock, [&] { return !waiting_.empty() || ending_; });
                if (!waiting_.empty()) {
                    batch = std::move(waiting_.front());
                    waiting_.pop_front();
                } else {
                    last = std::move(last_);
                }
            }
            roomLeft_.notify_one();
            try {
                for (const Item& item : batch)
                    consume_(item);
                if (batch.empty()) {
                    if (last)
                        last();
                    return;
                }
            } catch (...) {
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                failed_ = true;
                waiting_.clear();
                roomLeft_.notify_one();
                return;
            }
        }
    }

    std::function<void(const Item&)> consume_;
    const std::size_t batchSize_, batchesWaiting_;
    std::vector<Item> filling_;  // the producer's own

    std::mutex mutex_;
    std::condition_variable workArrived_, roomLeft_;
    std::deque<std::vector<Item>> waiting_;
    bool ending_ = false;
    bool failed_ = false;
    std::function<void()> last_;
    std::exception_ptr failure_;  // read by the producer only after the worker has ended

    std::thread worker_;  // last: it starts once everything it uses is in place
};

}  // namespace talvo::update
