#include "link/clock.h"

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

void VirtualClock::SleepMs(uint32_t ms) {
    sleeps_.fetch_add(1);
    now_us_.fetch_add(uint64_t{ms} * 1000);
    std::this_thread::yield();
}

}  // namespace vantrel
