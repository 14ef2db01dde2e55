// Drives a bench device through the driver functions the way the link does: the open sequence, the
// drain and queue polls, and the register bus frames staged byte for byte. Test helper only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "link/d2xx_binding.h"
#include "link/staging.h"

namespace vantrel::emu::testing {

class Wire {
  public:
    explicit Wire(d2xx::Binding& drv) : drv_(drv) {}

    // The link's open sequence: open by serial, reset, configure, all pins inputs, preset, mask.
    bool Open(const std::string& serial, uint8_t mask, uint8_t preset, uint32_t baud = 3000000) {
        if (drv_.FT_OpenEx(const_cast<char*>(serial.c_str()), FT_OPEN_BY_SERIAL_NUMBER, &h_) != FT_OK)
            return false;
        if (drv_.FT_ResetDevice(h_) != FT_OK) return false;
        if (drv_.FT_SetBaudRate(h_, baud) != FT_OK) return false;
        drv_.FT_SetUSBParameters(h_, 65535, 65535);
        drv_.FT_SetChars(h_, 0, 0, 0, 0);
        drv_.FT_SetTimeouts(h_, 0, 5000);
        drv_.FT_SetLatencyTimer(h_, 1);
        drv_.FT_SetFlowControl(h_, FT_FLOW_RTS_CTS, 0, 0);
        drv_.FT_SetBitMode(h_, 0, FT_BITMODE_RESET);
        return drv_.FT_SetBitMode(h_, pins::kNone, FT_BITMODE_SYNC_BITBANG) == FT_OK && Drain() &&
               PinsWrite(preset) && drv_.FT_SetBitMode(h_, mask, FT_BITMODE_SYNC_BITBANG) == FT_OK;
    }
    bool Close() {
        FT_STATUS a = drv_.FT_SetBitMode(h_, 0, FT_BITMODE_RESET);
        FT_STATUS b = drv_.FT_Close(h_);
        return a == FT_OK && b == FT_OK;
    }
    bool Mask(uint8_t mask) { return drv_.FT_SetBitMode(h_, mask, FT_BITMODE_SYNC_BITBANG) == FT_OK; }
    bool Drain() {
        DWORD rx = 0, tx = 0, ev = 0;
        if (drv_.FT_GetStatus(h_, &rx, &tx, &ev) != FT_OK) return false;
        if (rx == 0 && tx == 0) return true;
        if (drv_.FT_Purge(h_, FT_PURGE_RX | FT_PURGE_TX) != FT_OK) return false;
        return Poll(0);
    }
    // Sends the bytes in one write and waits for their samples.
    bool Flush(const staging::Pins& pins) {
        DWORD written = 0;
        if (drv_.FT_Write(h_, const_cast<uint8_t*>(pins.data()), DWORD(pins.size()), &written) != FT_OK)
            return false;
        return written == pins.size() && Poll(DWORD(pins.size()));
    }
    bool PinsWrite(uint8_t b) { return Drain() && Flush({b}); }
    std::vector<uint8_t> Read(DWORD n) {
        std::vector<uint8_t> out(n);
        DWORD got = 0;
        EXPECT_EQ(drv_.FT_Read(h_, out.data(), n, &got), FT_OK);
        out.resize(got);
        return out;
    }

    // --- register frames, exactly as the link stages them ---
    std::vector<uint8_t> ReadTwoWire(const std::string& serial, uint32_t address, uint32_t n,
                                     std::vector<uint8_t>* samples = nullptr) {
        std::vector<uint8_t> data(n, 0);
        if (!Open(serial, pins::two_wire::kMask, pins::two_wire::kPreset)) return {};
        std::vector<uint8_t> s =
            ClockIn(staging::TwoWireCommand(address, true), pins::two_wire::kDataReleased,
                    staging::TwoWireReadClocks(n), 32 * n);
        if (s.size() == 32u * n) staging::DecodeTwoWire(s.data(), n, data.data());
        EXPECT_TRUE(PinsWrite(pins::kNone));
        EXPECT_TRUE(Mask(pins::two_wire::kMask));
        EXPECT_TRUE(Flush(staging::kTwoWireStop));
        EXPECT_TRUE(Close());
        if (samples) *samples = s;
        return data;
    }
    bool WriteTwoWire(const std::string& serial, uint32_t address, const std::vector<uint8_t>& data) {
        if (!Open(serial, pins::two_wire::kMask, pins::two_wire::kPreset)) return false;
        bool ok = Flush(staging::TwoWireWriteFrame(address, data.data(), uint32_t(data.size())));
        return Close() && ok;
    }
    std::vector<uint8_t> ReadFourLine(const std::string& serial, uint32_t address, uint32_t n,
                                      std::vector<uint8_t>* samples = nullptr) {
        std::vector<uint8_t> data(n, 0);
        if (!Open(serial, pins::four_line::kMask, pins::four_line::kPreset)) return {};
        std::vector<uint8_t> s =
            ClockIn(staging::FourLineHeader(address, true), pins::four_line::kDataReleased,
                    staging::FourLineReadClocks(n), 4 * n);
        if (s.size() == 4u * n) staging::DecodeFourLineRead(s.data(), n, data.data());
        EXPECT_TRUE(Mask(pins::four_line::kDataReleased));
        EXPECT_TRUE(Close());
        if (samples) *samples = s;
        return data;
    }
    bool WriteFourLine(const std::string& serial, uint32_t address, const std::vector<uint8_t>& data) {
        if (!Open(serial, pins::four_line::kMask, pins::four_line::kPreset)) return false;
        bool ok =
            Flush(staging::FourLineWriteFrame(address, data.data(), uint32_t(data.size()))) && Mask(pins::four_line::kDataReleased);
        return Close() && ok;
    }

    FT_HANDLE handle() const { return h_; }

  private:
    // The data phase of a register read: `command`, drain, the data lines released to the device with
    // `mask`, `clocks`, and the `count` samples they bring back (a short read fails the test).
    std::vector<uint8_t> ClockIn(const staging::Pins& command, uint8_t mask, const staging::Pins& clocks,
                                 DWORD count) {
        EXPECT_TRUE(Flush(command));
        EXPECT_TRUE(Drain());
        EXPECT_TRUE(Mask(mask));
        EXPECT_TRUE(Flush(clocks));
        std::vector<uint8_t> s = Read(count);
        EXPECT_EQ(s.size(), count);
        return s;
    }
    // The link's queue poll: until the transmit queue is empty and `rx` samples wait (5000 polls).
    bool Poll(DWORD rx_wanted) {
        for (int i = 0; i < 5000; ++i) {
            DWORD rx = 0, tx = 0, ev = 0;
            if (drv_.FT_GetStatus(h_, &rx, &tx, &ev) != FT_OK) return false;
            if (tx == 0 && rx >= rx_wanted) return true;
            clock_sleep_(5);
        }
        return false;
    }

  public:
    // Sleep used by the polls (tests hand in their virtual clock).
    std::function<void(uint32_t)> clock_sleep_ = [](uint32_t) {};

  private:
    d2xx::Binding& drv_;
    FT_HANDLE h_ = nullptr;
};

// A bench with a virtual clock and a binding attached to it in process.
struct BenchFixture : ::testing::Test {
    VirtualClock clock;
    Bench bench{clock};
    d2xx::Binding drv;
    Wire wire{drv};

    BenchFixture() {
        drv.Attach(InProcessLibrary(bench));
        wire.clock_sleep_ = [this](uint32_t ms) { clock.SleepMs(ms); };
    }
    ~BenchFixture() override { drv.Unload(); }

    FT_HANDLE Open(const std::string& serial) {
        FT_HANDLE h = nullptr;
        EXPECT_EQ(drv.FT_OpenEx(const_cast<char*>(serial.c_str()), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
        return h;
    }
    std::vector<FT_DEVICE_LIST_INFO_NODE> List() {
        DWORD n = 0;
        EXPECT_EQ(drv.FT_CreateDeviceInfoList(&n), FT_OK);
        std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(n);
        if (n) {
            EXPECT_EQ(drv.FT_GetDeviceInfoList(nodes.data(), &n), FT_OK);
        }
        return nodes;
    }
    std::vector<std::string> Serials() {
        std::vector<std::string> out;
        for (const auto& n : List()) out.emplace_back(n.SerialNumber);
        return out;
    }
};

}  // namespace vantrel::emu::testing
