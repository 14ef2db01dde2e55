// The program's session with its units: the list of units the window shows, the register mirror of the
// unit it shows, and the hand-over with the polling worker. The program owns one; the link addresses its
// units through it (TUSB is given the session's list), the worker hands its scans and block reads to it,
// and the panels read the mirror through it and hold the link through it (session/link_hold.h).
//
// Hand-over with the worker. The window asks through the request flags (Flags); the worker answers a
// scan into WorkerScan() and hands it over (HandOverScan), and a block read into WorkerBlock() and hands
// that over (HandOverBlock). The window then takes them: Scanned() for the scan, TakeBlock() for the
// block, which becomes the mirror. The flags are atomic, so each hand-over orders the data it hands.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "link/clock.h"
#include "session/busy_state.h"
#include "link/unit_list.h"

namespace vantrel {

// A request flag of the worker handshake: an atomic Boolean whose every store wakes the worker
// (raises the handshake's WakeSignal), so that the worker can sleep until it has something to do.
class RequestFlag {
public:
    explicit RequestFlag(WakeSignal& wake) : wake_(wake) {}
    RequestFlag(const RequestFlag&) = delete;
    RequestFlag& operator=(const RequestFlag&) = delete;
    RequestFlag& operator=(bool value) {
        value_.store(value);
        wake_.Raise();
        return *this;
    }
    operator bool() const { return value_.load(); }
    bool load() const { return value_.load(); }

private:
    std::atomic<bool> value_{false};
    WakeSignal& wake_;
};

// The flags through which the window and the polling worker hand the link to each other. Request flags
// are written by the window, acknowledgements by the worker; BUS_ACCESS clears all four scan/read flags
// while the worker is paused. Writing a request flag wakes the worker, which otherwise waits on Wake;
// the worker reads Wake.Raised() before it looks at the flags.
struct PollHandshake {
    WakeSignal Wake;  // first: the request flags refer to it
    RequestFlag Pause_Req{Wake};
    std::atomic<bool> Pause_Ack{false};
    RequestFlag Scan_Req{Wake};
    std::atomic<bool> Scan_Ack{false};
    RequestFlag Read_Req{Wake};
    std::atomic<bool> Read_Ack{false};
    std::atomic<uint32_t> Read_Index_Req{0};
    std::atomic<uint32_t> Read_Index{0};
    std::atomic<uint8_t> Read_Result{0};
};

class UnitSession : public UnitList {
public:
    // `clock` paces the wait for the worker to pause.
    explicit UnitSession(Clock& clock) : clock_(clock) {}
    UnitSession(const UnitSession&) = delete;
    UnitSession& operator=(const UnitSession&) = delete;

    // --- the register mirror ---
    // The block of the unit shown, as the worker last read it, with the panels' writes stored into it
    // (session/register_writer.h). Window thread only; the panels get it read-only.
    RegisterBlock rx_reg{};

    // --- the hand-over with the polling worker ---
    PollHandshake Flags;

    // Worker side. The scan the worker writes (kept from scan to scan: see ScanResult), and the block
    // it reads into; each is the worker's until it is handed over, and the window's after.
    ScanResult& WorkerScan() { return scan_; }
    void HandOverScan() { Flags.Scan_Ack = true; }
    RegisterBlock& WorkerBlock() { return block_; }
    void HandOverBlock(uint32_t index, uint8_t result) {
        Flags.Read_Index = index;
        Flags.Read_Result = result;
        Flags.Read_Ack = true;
    }

    // Window side, after Scan_Ack: what the scan found. The window clears `changed` once it has shown
    // the list.
    ScanResult& Scanned() { return scan_; }
    // After Read_Ack: the block handed over becomes the mirror; which unit it is and how the read went.
    struct BlockRead {
        uint32_t index;
        uint8_t result;
    };
    BlockRead TakeBlock() {
        rx_reg = block_;
        return {Flags.Read_Index.load(), Flags.Read_Result.load()};
    }
    // A custom name was written: the next scan reads every unit's name again.
    void NoteCustomNameWritten() { scan_.custom_name_written = true; }

    // --- what the window is doing with the units (window thread) ---
    BusyState& Busy() { return busy_; }
    const BusyState& Busy() const { return busy_; }
    // The polling cycle's next step is a block read (after a scan).
    bool Read_Now = false;

    // Takes the link from the worker: asks it to pause and waits until it has (running the wait step
    // once a millisecond meanwhile), then clears the scan and read flags so that the cycle starts again
    // with a scan.
    void BUS_ACCESS();
    // Gives the link back to the worker.
    void BUS_ACCESS_DONE();
    // What the window does while it waits for the worker to pause (the window answers a call the worker
    // makes to it meanwhile). Nothing by default.
    void SetPauseWait(std::function<void()> step) { pause_wait_ = std::move(step); }

private:
    Clock& clock_;
    BusyState busy_;
    ScanResult scan_;
    RegisterBlock block_{};
    std::function<void()> pause_wait_;
};

}  // namespace vantrel
