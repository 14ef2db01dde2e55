// The link on an in-process bench whose devices carry a serial flash and, where the catalogue says so,
// an MCU; a scratch firmware directory for the container and build outputs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../common/shared_container.h"
#include "../../common/temp_dir.h"
#include "../../common/ui_gaps.h"
#include "../link_fixture.h"
#include "emulator/parts/board.h"
#include "emulator/parts/logic_probe.h"
#include "firmware/messages.h"
#include "firmware/synthetic_container.h"

namespace vantrel {

// The link's faces as the flash and MCU tests drive them: unit `index` of the link's list opened in
// bit-bang mode, the link's port, its two flash wires and the serial flash over either.
class LinkFaces {
  public:
    explicit LinkFaces(TUSB& usb) : usb_(usb) {}
    bool Open(uint32_t index, uint8_t mask, uint8_t preset, uint32_t baud = 3000000) {
        return usb_.USB_OPEN_BITBANG(index, mask, baud, preset);
    }
    bool Close() { return usb_.Port().Close(); }
    bool PinsWrite(uint8_t b) { return usb_.Port().PinsWrite(b); }
    bool Mask(uint8_t m) { return usb_.Port().SetMask(m); }
    bool HandleOpen() const { return usb_.Port().IsOpen(); }
    bool SpiStatus(uint8_t& s) { return usb_.Spi().ReadStatus(s); }
    bool QpiStatus(uint8_t& s) { return usb_.Qpi().ReadStatus(s); }
    bool QpiEnter() { return usb_.Qpi().Enter(); }
    bool QpiExit() { return usb_.Qpi().Exit(); }
    bool SpiRead(uint32_t a, uint8_t* b, uint32_t n) { return usb_.Flash(usb_.Spi()).Read(a, b, n, false); }
    bool SpiVerify(uint32_t a, const uint8_t* b, uint32_t n) { return usb_.Flash(usb_.Spi()).Verify(a, b, n); }
    bool QpiVerify(uint32_t a, const uint8_t* b, uint32_t n) { return usb_.Flash(usb_.Qpi()).Verify(a, b, n); }
    bool SpiChipErase(bool erase, bool wait) { return usb_.Flash(usb_.Spi()).ChipErase(erase, wait); }
    bool QpiChipErase(bool erase, bool wait) { return usb_.Flash(usb_.Qpi()).ChipErase(erase, wait); }
    bool Stage(uint8_t b) { return usb_.Port().Stage(b); }
    bool Flush() { return usb_.Port().Flush(); }
    bool StageAll(const std::vector<uint8_t>& bytes) { return usb_.Port().Stage(bytes); }
    bool Drain() { return usb_.Port().Drain(); }
    std::vector<uint8_t> Samples(uint32_t n) {
        std::vector<uint8_t> s;
        EXPECT_TRUE(usb_.Port().ReadSamples(s, n));
        return s;
    }

  private:
    TUSB& usb_;
};

// A directory of its own for each test, removed afterwards.
class ScratchDir : public test_common::ScopedTempDir {
  public:
    ScratchDir() : ScopedTempDir(test_common::PerTestPath("vantrel-flash")) {}
    // Writes `bytes` at the relative path, creating its folders.
    std::string Write(const std::string& rel, const std::string& bytes) const {
        std::filesystem::path p = Path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
};

// Intel HEX text of `data` at `address` (linear addressing, 16 bytes a record, with end record).
inline std::string IntelHex(uint32_t address, const std::vector<uint8_t>& data, bool end_record = true) {
    std::string out;
    char line[80];
    uint32_t upper = ~0u;
    auto record = [&](uint8_t type, uint16_t addr, const uint8_t* bytes, size_t n) {
        uint32_t sum = uint32_t(n) + (addr >> 8) + (addr & 0xFF) + type;
        std::snprintf(line, sizeof line, ":%02X%04X%02X", unsigned(n), unsigned(addr), unsigned(type));
        out += line;
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%02X", unsigned(bytes[i]));
            out += line;
            sum += bytes[i];
        }
        std::snprintf(line, sizeof line, "%02X\r\n", unsigned(-sum & 0xFF));
        out += line;
    };
    for (size_t i = 0; i < data.size();) {
        uint32_t a = address + uint32_t(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            uint8_t ext[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            record(4, 0, ext, 2);
        }
        size_t n = std::min<size_t>({16, data.size() - i, 0x10000 - (a & 0xFFFF)});
        record(0, uint16_t(a), data.data() + i, n);
        i += n;
    }
    if (end_record) record(1, 0, nullptr, 0);
    return out;
}

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

inline uint8_t Reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

// The synthetic container, written once for the whole test program (it is sparse and cheap on disk).
class SharedContainer {
  public:
    static const std::string& Dir() {
        static const test_common::SharedSyntheticContainer container("vantrel-flash-qdx");
        return container.Dir();
    }
};

class FlashTest : public LinkTest {
  protected:
    // The bench clocks 1,000,000 pin bytes a second: a page's 1,400 idle bytes outlast a page program.
    static constexpr uint32_t kPinRate = 1000000;

    emu::Device& AddBoard(const std::string& serial, const emu::BoardPartsOptions& options = {}) {
        emu::Device& d = Add(serial);
        d.SetPinBytesPerSecond(kPinRate);
        boards[serial] = emu::AttachBoardParts(d, options);
        return d;
    }
    // Creates the link, scans, and points it at the scratch directory for firmware files.
    void StartLink() {
        usb = MakeLink(status, link_clock, emu::InProcessLibrary(bench));
        Scan();
        for (size_t i = 0; i < bench.Size(); ++i) bench.At(i).ResetStats();
        UseFirmwareIn(scratch.Dir(), &messages);
    }
    uint32_t IndexOf(const std::string& serial) const {
        for (uint32_t i = 0; i < usb->Units().NumDevices; ++i)
            if (serial == usb->Units().DevInfo[i].Serial) return i;
        ADD_FAILURE() << serial << " not listed";
        return 0;
    }
    emu::SerialFlash& FlashOf(const std::string& serial) { return *boards.at(serial).flash; }
    emu::AvrMcu& McuOf(const std::string& serial) { return *boards.at(serial).mcu; }
    // The build output the link reads in file mode for this device code.
    std::string WriteBuildOutput(const std::string& code, const std::string& bytes) {
        const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(code));
        return scratch.Write(fw.image_path, bytes);
    }
    // Opcodes of the executed flash commands, status reads folded into one entry per run of polls.
    static std::vector<uint8_t> CommandSequence(const std::vector<emu::FlashCommand>& log) {
        std::vector<uint8_t> seq;
        for (const auto& c : log) {
            if (!c.executed) continue;
            if (c.opcode == 0x05 && !seq.empty() && seq.back() == 0x05) continue;
            seq.push_back(c.opcode);
        }
        return seq;
    }
    void LetPortComeBack() { clock.AdvanceUs(3'000'000); }

    ProgressStatus status;
    YieldingClock link_clock{clock, status};
    ScratchDir scratch;
    CollectingMessages messages;
    std::map<std::string, emu::BoardParts> boards;
};

}  // namespace vantrel
