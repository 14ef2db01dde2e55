// Driving the main window's polling by hand: the test runs Timer1 tick by tick, with the window's
// events in between, while the worker polls on its own thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "app/main_form.h"

namespace vantrel::test_common {

// Runs timer ticks (with the window's events) until `done` holds; false after 20 s of real time.
inline bool TickWindowUntil(TMainForm& form, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        form.Timer1Timer();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return done();
}

// Runs until n more polling cycles (scan and read) have completed; a fatal failure of the running test
// ("polling stalled") when they do not within TickWindowUntil's time.
inline void RunPollingCycles(TMainForm& form, int n) {
    const uint64_t target = form.Cycles() + n;
    ASSERT_TRUE(TickWindowUntil(form, [&] { return form.Cycles() >= target; })) << "polling stalled";
}

}  // namespace vantrel::test_common
