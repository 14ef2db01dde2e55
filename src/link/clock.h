// The one clock every wait of the link goes through.
//
// The program runs on SystemClock. Tests give the link and the bench a VirtualClock, in which a sleep
// advances time at once, so a minute-long FPGA load wait runs in microseconds while every device model
// still sees the same elapsed times as on the wire.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vantrel {

// A wake-up call between threads: one thread waits (through a Clock) until another raises it. A waiter
// reads Raised() before it looks at the state it waits for, then waits for a raise past that count, so
// a raise between the look and the wait is never lost.
class WakeSignal {
public:
    // Counts one more raise and wakes every waiter.
    void Raise();
    // How often the signal has been raised so far.
    uint64_t Raised() const;
    // Blocks in real time until the count has moved past `seen`; with `limit_us` not 0, at most that
    // many microseconds. True when raised.
    bool WaitReal(uint64_t seen, uint64_t limit_us);

private:
    mutable std::mutex mutex_;
    std::condition_variable raised_cv_;
    uint64_t raised_ = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start.
    virtual uint64_t NowMs() = 0;
    // Microseconds since the same start (device models time erase and program steps with it).
    virtual uint64_t NowUs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;

    static constexpr uint32_t kNoLimit = 0xFFFFFFFF;
    // Waits until `signal` has been raised past `seen`, or `ms` of this clock's time have passed
    // (kNoLimit: however long it takes). True when raised. This clock's time is real time here.
    virtual bool WaitRaised(WakeSignal& signal, uint64_t seen, uint32_t ms);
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
    // Nobody's time passes while a thread waits for a raise: without a limit it waits in real time
    // until raised; with one, a wait that is not raised at once sleeps `ms` of virtual time instead.
    bool WaitRaised(WakeSignal& signal, uint64_t seen, uint32_t ms) override;
    void AdvanceUs(uint64_t us) { now_us_.fetch_add(us); }
    uint64_t SleepCalls() const { return sleeps_.load(); }

private:
    std::atomic<uint64_t> now_us_{0};
    std::atomic<uint64_t> sleeps_{0};
};

}  // namespace vantrel
