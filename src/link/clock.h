// The one clock every wait of the link goes through.
//
// The program runs on SystemClock. Tests give the link and the bench a VirtualClock, in which a sleep
// advances time at once, so a minute-long FPGA load wait runs in microseconds while every device model
// still sees the same elapsed times as on the wire.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start.
    virtual uint64_t NowMs() = 0;
    // Microseconds since the same start (device models time erase and program steps with it).
    virtual uint64_t NowUs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

class SystemClock : public Clock {
public:
    uint64_t NowMs() override;
    uint64_t NowUs() override;
    void SleepMs(uint32_t ms) override;
};

// Time moves only when somebody sleeps or advances it. Safe to share between threads.
class VirtualClock : public Clock {
public:
    uint64_t NowMs() override { return now_us_.load() / 1000; }
    uint64_t NowUs() override { return now_us_.load(); }
    // Advances time by ms and yields the processor, so a polling loop on another thread gets to run.
    void SleepMs(uint32_t ms) override;
    void AdvanceUs(uint64_t us) { now_us_.fetch_add(us); }
    uint64_t SleepCalls() const { return sleeps_.load(); }

private:
    std::atomic<uint64_t> now_us_{0};
    std::atomic<uint64_t> sleeps_{0};
};

}  // namespace vantrel
