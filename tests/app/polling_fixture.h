// The main window on an in-process bench with a virtual clock. The polling worker runs on its own
// thread as in the program; the test drives Timer1 itself, tick by tick.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "../common/window_ticks.h"
#include "app/main_form.h"
#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "panels/common/dialog_service.h"
#include "panels/converter/zna_panel.h"
#include "panels/extended/yra_panel.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel::testing_support {

class PollingTest : public ::testing::Test {
  protected:
    void TearDown() override { form.reset(); }

    emu::Device& Add(const std::string& serial, const std::string& custom = "",
                     std::optional<emu::FirmwareVersion> firmware = std::nullopt) {
        bench.AddDevice(Config(serial, custom, firmware));
        return *bench.Find(serial);
    }
    static emu::DeviceConfig Config(const std::string& serial, const std::string& custom = "",
                                    std::optional<emu::FirmwareVersion> firmware = std::nullopt) {
        emu::DeviceConfig c;
        c.serial = serial;
        c.custom_name = custom;
        c.firmware = firmware;
        return c;
    }

    // The window's options for this fixture: the bench, the virtual clock, the scripted dialogs, no
    // timer; a test sets what it tries on top.
    MainFormOptions Options(std::shared_ptr<d2xx::SymbolSource> library = nullptr) {
        return test_common::HandDrivenOptions(library ? std::move(library) : emu::InProcessLibrary(bench), clock,
                                              dialogs, worker_pace);
    }
    void Start(std::shared_ptr<d2xx::SymbolSource> library = nullptr) {
        form = std::make_unique<TMainForm>(Options(std::move(library)));
    }

    // Runs timer ticks (with the window's events) until `done` holds; false after 20 s of real time.
    bool TickUntil(const std::function<bool()>& done) { return test_common::TickWindowUntil(*form, done); }
    // Runs until n more polling cycles (scan and read) have completed.
    void Cycles(int n) { test_common::RunPollingCycles(*form, n); }
    // Runs until the current or next scan phase has handed its list over.
    void UntilScanDone() {
        ASSERT_TRUE(TickUntil([&] { return !form->session->Read_Now; }));
        ASSERT_TRUE(TickUntil([&] { return form->session->Read_Now; }));
    }

    QStringList Items() const {
        QStringList items;
        for (int i = 0; i < form->DevicesComboBox->count(); ++i) items << form->DevicesComboBox->itemText(i);
        return items;
    }
    // The family panel frame shown, or "" when none is.
    QString ShownPanel() const { return test_common::ShownPanelName(*form); }
    TPanelBase* Panel(const QString& name) const {
        for (TPanelBase* p : test_common::FamilyPanels(*form)) {
            if (p->objectName() == name) return p;
        }
        return nullptr;
    }

    VirtualClock clock;
    SystemClock worker_pace;  // the idle worker's pauses take real time, not the units' time
    emu::Bench bench{clock};
    ScriptedDialogService dialogs;
    std::unique_ptr<TMainForm> form;
};

}  // namespace vantrel::testing_support
