// TMyThread: the polling worker. It serves the window's requests through the session's handshake flags
// (session.Flags): a rescan of the bus, or a read of one unit's 512-byte register block, each answered
// into the session and handed over to it,
// and it stops touching the link while the user-interface thread holds it (Pause_Req / Pause_Ack).
// Between requests it sleeps on the handshake's wake signal (every store of a request flag raises it),
// waiting through a clock of its own choosing (the link's by default), so an idle worker costs nothing.
// Knows nothing of the window: the "Scan" / "Read" texts go out through a callback that posts them to
// the user-interface thread.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "link/tusb.h"
#include "session/unit_session.h"

namespace vantrel {

class TMyThread {
  public:
    using PostLabel = std::function<void(const char* text)>;

    // Clears Pause_Req, Scan_Ack and Read_Ack and starts the loop at once. `pace` is the clock the loop
    // waits for its next request through (nullptr: the link's clock); the link's own waits keep the
    // link's clock.
    TMyThread(bool aTEST_FEATURES, TUSB& ausb, UnitSession& asession, PostLabel aLabel, Clock* pace = nullptr);
    // Terminates and waits for the loop to end.
    ~TMyThread();
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    // Asks the loop to end (and wakes it); it leaves after the pass it is in.
    void Terminate();
    // Terminates and waits until the thread has ended (idempotent).
    void WaitFor();
    bool Terminated() const { return terminated_.load(); }

    // One pass of the loop: serves at most one step of the handshake. False when there was nothing to
    // do; the loop then waits until a request flag is written.
    bool Pass();
    // Passes run so far (the idle worker runs none).
    uint64_t Passes() const { return passes_.load(); }
    // The read branch: up to 4 attempts of reading the block of device Read_Index_Req.
    void ReadBranch();

    static constexpr int kReadAttempts = 4;

  private:
    void Execute();

    const bool F_TEST_FEATURES;
    TUSB& F_usb;
    UnitSession& F_session;
    Clock& F_pace;
    PostLabel F_Label;
    std::atomic<bool> terminated_{false};
    std::atomic<uint64_t> passes_{0};
    std::thread thread_;
};

}  // namespace vantrel
