// A family panel of type Panel on a window, talking through the real link to units on the in-process
// bench, in virtual time. Nothing polls on its own: PollWith() reads the selected unit's block into the
// mirror and hands it to the panel's UpdateControls as the main window's timer would. The link is
// acknowledged as paused in the session, so the handlers' BUS_ACCESS passes without a worker thread. A family's
// fixture derives from it and adds the variant arguments its units are handed.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../common/panel_test_host.h"
#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "firmware/device_table.h"
#include "link/clock.h"
#include "link/link_status.h"
#include "link/staging.h"
#include "link/tusb.h"
#include "session/unit_session.h"
#include "panels/common/dialog_service.h"
#include "panels/common/panel_host.h"
#include "panels/common/panel_units.h"

namespace vantrel::test {

using test_common::TestHost;

template <class Panel>
class PanelBench {
  public:
    // Builds the panel on the fixture's window (the window owns it).
    using Factory = std::function<Panel*(QWidget*, PanelUnits, QComboBox*, PanelHost&)>;

    // Units in the driver's order; each serial's code picks its defaults (firmware, bus) on the bench.
    explicit PanelBench(const std::vector<emu::DeviceConfig>& units, Factory make = Default) {
        for (const emu::DeviceConfig& c : units) bench.AddDevice(c);
        session = std::make_unique<UnitSession>(clock);
        usb = std::make_unique<TUSB>(status, clock, *session, emu::InProcessLibrary(bench));
        devices = new QComboBox(&window);
        panel = make(&window, {*session, *usb}, devices, host);
        Rescan();
        session->Flags.Pause_Ack = true;  // no worker: the link counts as paused
    }

    // A fresh device list (as the scan phase hands it over), the first unit selected.
    void Rescan() {
        usb->USB_Find_Devices(false, scan);
        session->DevInfo = scan.units;
        session->NumDevices = scan.count;
        devices->clear();
        for (uint32_t i = 0; i < session->NumDevices; ++i) devices->addItem(session->DevInfo[i].Serial);
        devices->setCurrentIndex(0);
    }

    uint32_t Selected() const { return devices->currentIndex() > 0 ? devices->currentIndex() : 0; }
    emu::Device& Unit() { return bench.At(Selected()); }
    // The device table's row of the selected unit (the test fails when its code has none).
    const DeviceRow& Row() {
        const DeviceRow* row = FindDevice(session->DevInfo[Selected()].Serial);
        if (!row) ADD_FAILURE() << "no device row for " << session->DevInfo[Selected()].Serial;
        return row ? *row : DEVICE_TABLE.front();
    }

    // One read phase: the selected unit's block into the mirror, then the panel's refresh with the
    // variant arguments `args`.
    template <class... Args>
    bool PollWith(Args... args) {
        EXPECT_EQ(usb->FPGA_READ_BYTES(Selected(), session->rx_reg.data(), 0, kRegisterBlockSize, true),
                  READ_DONE);
        return panel->UpdateControls(Selected(), args...);
    }

    template <class T>
    T* Find(const QString& name) {
        T* w = panel->MainTabControl->template findChild<T*>(name);
        if (!w) ADD_FAILURE() << "no control " << name.toStdString();
        return w;
    }
    std::vector<QRadioButton*> Radios(const QString& name) {
        std::vector<QRadioButton*> out;
        for (int i = 0;; ++i) {
            auto* b =
                panel->MainTabControl->template findChild<QRadioButton*>(QString("%1[%2]").arg(name).arg(i));
            if (!b) break;
            out.push_back(b);
        }
        return out;
    }

    // The pin bytes a write of `bytes` at `address` puts on the two-wire bus.
    static std::vector<uint8_t> Frame(uint32_t address, const std::vector<uint8_t>& bytes) {
        return staging::TwoWireWriteFrame(address, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Starts watching the selected unit's bus: what Writes() reports from here on.
    void Watch() {
        Unit().ClearCapture();
        frames_at_watch_ = Unit().FpgaPart()->FramesStarted();
    }
    // Frames the unit decoded since Watch().
    uint64_t FramesSinceWatch() { return Unit().FpgaPart()->FramesStarted() - frames_at_watch_; }
    // Since Watch(): exactly these register writes reached the unit, each as one frame, in this order.
    void ExpectWrites(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& writes) {
        EXPECT_EQ(FramesSinceWatch(), writes.size());
        const std::vector<uint8_t> capture = Unit().Capture();
        auto at = capture.begin();
        for (const auto& [address, bytes] : writes) {
            const std::vector<uint8_t> frame = Frame(address, bytes);
            at = std::search(at, capture.end(), frame.begin(), frame.end());
            ASSERT_NE(at, capture.end())
                << "no write frame at address " << address << " of " << bytes.size() << " bytes";
            at += static_cast<std::ptrdiff_t>(frame.size());
        }
    }
    void ExpectNoWrite() {
        EXPECT_EQ(FramesSinceWatch(), 0u);
        EXPECT_TRUE(Unit().Capture().empty());
    }

    VirtualClock clock;
    emu::Bench bench{clock};
    RecordingStatus status;
    std::unique_ptr<UnitSession> session;
    std::unique_ptr<TUSB> usb;
    ScanResult scan;
    TestHost host;
    QWidget window;
    QComboBox* devices = nullptr;
    Panel* panel = nullptr;

  private:
    static Panel* Default(QWidget* owner, PanelUnits units, QComboBox* devices, PanelHost& host) {
        return new Panel(owner, units, devices, host);
    }
    uint64_t frames_at_watch_ = 0;
};

}  // namespace vantrel::test
