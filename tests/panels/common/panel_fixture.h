// A small panel on the framework, a link on an in-process bench, and a stand-in for the polling worker
// that answers pause requests, so the write procedure can take the link.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "../../common/panel_test_host.h"
#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "link/tusb.h"
#include "panels/common/panel_base.h"

namespace vantrel::testing_support {

using test_common::TestHost;

// Answers Pause_Req with Pause_Ack as the worker does, and counts the pauses it granted.
class PauseAcker {
  public:
    explicit PauseAcker(UnitSession& session) : usb_(session), thread_([this] { Run(); }) {}
    ~PauseAcker() {
        stop_ = true;
        thread_.join();
    }
    uint64_t Pauses() const { return pauses_.load(); }

  private:
    void Run() {
        bool was = false;
        while (!stop_) {
            const bool req = usb_.Flags.Pause_Req.load();
            if (req && !was) ++pauses_;
            was = req;
            usb_.Flags.Pause_Ack = req;
            std::this_thread::yield();
        }
    }
    UnitSession& usb_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> pauses_{0};
    std::thread thread_;
};

enum FixtureVariant : uint32_t { kVarA = 1, kVarB = 2 };

// One tab with a control of every kind bound to a register field.
class FixturePanel : public TPanelBase {
  public:
    FixturePanel(QWidget* owner, PanelUnits units, QComboBox* devices, PanelHost& host);
    // The framework's refresh with variant `variant` and a fixed firmware record (ZNA, 1.7).
    bool Update(uint32_t index);

    using TPanelBase::DeclareFields;
    using TPanelBase::FieldChange;
    using TPanelBase::RefreshFields;
    using TPanelBase::TextFieldInUse;
    using TPanelBase::WriteProcedure;

    uint32_t variant = kVarA;
    QComboBox* Colour = nullptr;       // byte 70 bits 0-4, overlay colour, whole
    QCheckBox* Enable = nullptr;       // byte 80 bit 0, keeps 1-5
    TRadioButtonArray Source;          // byte 49 bits 0-1, 3 beyond the list shows the last
    TComboTrackBar* Yellow = nullptr;  // byte 101, half units
    TComboTrackBar* Motion = nullptr;  // bytes 39-40, 10 bits, keeps byte 39 bits 2-7
    QCheckBox* AutoSave = nullptr;     // byte 47 bit 0, compared as a whole byte
    QSpinBox* CycleTime = nullptr;     // byte 93, seconds - 1
    QComboBox* OnlyB = nullptr;        // byte 55 bits 0-1, variant B only
    QLineEdit* Umd = nullptr;          // bytes 192-207, text
};

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    emu::Device& Dev() { return bench.At(0); }
    // Reads the unit's block into the mirror, as a polling cycle does.
    void Poll();
    // Transfers the unit has seen so far (each register read or write opens it once).
    uint64_t Transfers() { return Dev().Stats().opens; }

    VirtualClock clock;
    RecordingStatus status;
    emu::Bench bench{clock};
    std::unique_ptr<UnitSession> session;
    std::unique_ptr<TUSB> usb;
    ScanResult scan;
    std::unique_ptr<PauseAcker> acker;
    TestHost host;
    std::unique_ptr<QWidget> owner;
    QComboBox* devices = nullptr;
    FixturePanel* panel = nullptr;
};

}  // namespace vantrel::testing_support
