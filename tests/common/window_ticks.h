// Driving the main window's polling by hand: the test runs Timer1 tick by tick, with the window's
// events in between, while the worker polls on its own thread; and what the tests read of it.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "app/main_form.h"
#include "panels/converter/zna_panel.h"
#include "panels/extended/yra_panel.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel::test_common {

// The options of a window the test drives by hand: the driver library, the units' clock, scripted
// dialogs, no timer (the test ticks), and the idle worker pacing itself on `worker_pace`. A test sets
// what it tries on top.
inline MainFormOptions HandDrivenOptions(std::shared_ptr<d2xx::SymbolSource> library, Clock& clock,
                                         DialogService& dialogs, Clock& worker_pace) {
    MainFormOptions o;
    o.library = std::move(library);
    o.clock = &clock;
    o.dialogs = &dialogs;
    o.start_timer = false;
    o.worker_pace = &worker_pace;
    return o;
}

// The window's three family panels.
inline std::array<TPanelBase*, 3> FamilyPanels(const TMainForm& form) {
    return {form.ZNA_Panel, form.SYA_Panel, form.YRA_Panel};
}
// The family panel whose frame is shown (its object name), or "" when none is.
inline QString ShownPanelName(const TMainForm& form) {
    for (TPanelBase* p : FamilyPanels(form)) {
        if (!p->MainTabControl->isHidden()) return p->objectName();
    }
    return "";
}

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
