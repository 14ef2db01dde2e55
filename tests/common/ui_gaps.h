// How long the link keeps the user interface waiting: a status that notes the longest stretch of the
// calling thread's processor time in which the link neither let the window process its events nor
// slept, and the clock that counts every sleep as such a chance (the window's own clock processes events
// while the link sleeps). Processor time of the thread, so that other programs on the machine do not
// count. No test framework needed: the flash benchmark measures with it too.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "link/clock.h"
#include "link/link_status.h"

namespace vantrel {

// Processor time of the calling thread.
inline std::chrono::nanoseconds ThreadCpuTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Status that also keeps the highest progress value reached, and the longest stretch of processor
// time in which the link gave the user interface no chance to run.
class ProgressStatus : public RecordingStatus {
  public:
    void SetProgressValue(float v) override {
        RecordingStatus::SetProgressValue(v);
        peak = std::max(peak, v);
    }
    void Checkpoint() override {
        RecordingStatus::Checkpoint();
        Yielded();
    }
    void Yielded() {
        auto now = ThreadCpuTime();
        longest_gap = std::max(longest_gap, now - last_);
        last_ = now;
    }
    void ResetGaps() {
        last_ = ThreadCpuTime();
        longest_gap = {};
    }
    float peak = 0;
    std::chrono::nanoseconds longest_gap{};

  private:
    std::chrono::nanoseconds last_ = ThreadCpuTime();
};

// The link's clock: virtual time, and every sleep counts as a chance for the window to run.
class YieldingClock : public Clock {
  public:
    YieldingClock(VirtualClock& clock, ProgressStatus& status) : clock_(clock), status_(status) {}
    uint64_t NowMs() override { return clock_.NowMs(); }
    uint64_t NowUs() override { return clock_.NowUs(); }
    void SleepMs(uint32_t ms) override {
        status_.Yielded();
        clock_.SleepMs(ms);
    }

  private:
    VirtualClock& clock_;
    ProgressStatus& status_;
};

}  // namespace vantrel
