// The clock the program gives the link. On the worker thread a sleep is a plain sleep. On the
// user-interface thread a sleep is cut into slices of at most 10 ms between which the window
// processes its events, so a wait of the link (the 50 ms after a device reset, a flash erase poll, the
// FPGA load wait) never freezes the window, while the link still waits at least as long as it asked.
#pragma once

#include <QThread>

#include "link/clock.h"

namespace vantrel {

class UiClock : public Clock {
  public:
    // `ui_thread`: the thread whose sleeps process events (the thread that creates the clock when null).
    explicit UiClock(QThread* ui_thread = nullptr);
    uint64_t NowMs() override { return base_.NowMs(); }
    uint64_t NowUs() override { return base_.NowUs(); }
    void SleepMs(uint32_t ms) override;

    static constexpr uint32_t kSliceMs = 10;

  private:
    SystemClock base_;
    QThread* ui_thread_;
};

}  // namespace vantrel
