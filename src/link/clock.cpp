#include "link/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vantrel {

namespace {
const auto kStart = std::chrono::steady_clock::now();
}

uint64_t SystemClock::NowMs() { return NowUs() / 1000; }

uint64_t SystemClock::NowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - kStart)
            .count());
}

void SystemClock::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void WakeSignal::Raise() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++raised_;
    }
    raised_cv_.notify_all();
}

uint64_t WakeSignal::Raised() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
}

bool WakeSignal::WaitReal(uint64_t seen, uint64_t limit_us) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto moved = [&] { return raised_ != seen; };
    if (limit_us == 0) {
        raised_cv_.wait(lock, moved);
        return true;
    }
    return raised_cv_.wait_for(lock, std::chrono::microseconds(limit_us), moved);
}

bool Clock::WaitRaised(WakeSignal& signal, uint64_t seen, uint32_t ms) {
    return signal.WaitReal(seen, ms == kNoLimit ? 0 : std::max<uint64_t>(uint64_t{ms} * 1000, 1));
}

bool VirtualClock::WaitRaised(WakeSignal& signal, uint64_t seen, uint32_t ms) {
    if (ms == kNoLimit) return signal.WaitReal(seen, 0);
    if (signal.Raised() != seen) return true;
    SleepMs(ms);
    return signal.Raised() != seen;
}

void VirtualClock::SleepMs(uint32_t ms) {
    sleeps_.fetch_add(1);
    now_us_.fetch_add(uint64_t{ms} * 1000);
    std::this_thread::yield();
}

}  // namespace vantrel
