// The FPGA behind a bridge: its reset and configuration load, and its register bus target in one of
// two variants.
//
// Reset and load. D5 low holds the FPGA in reset: it drives nothing and answers nothing. When D5 goes
// high again it loads its configuration, which takes a configurable time of clock time; only then does
// it answer on the register bus. The configuration comes from a replaceable source (a fixed version
// by default; a serial-flash model can provide the image it holds and fail when the flash is blank).
//
// Two-wire variant (clock D6, data D3). A start condition is data falling while the clock is high, a
// stop condition data rising while the clock is high; either ends what went before. The 16-bit command
// word is taken on rising clock edges, most significant bit first: 15 address bits, then the read flag
// (1 = read). A write continues with data bits, 8 per byte, most significant first, each byte stored at
// the next address (modulo 0x8000); a partly received byte at the stop is dropped. A read is answered
// on D3: the FPGA changes its data output on falling clock edges, presenting the first data bit at the
// falling edge that ends the command word, and moves to the next bit at each rising edge (the master
// samples while the clock is high). With the link's read clocks 0x00 0x40 0x40 0x00 per bit, bit b of
// byte j is on D3 in sample 32j + 4b + 2. There is no acknowledgement.
//
// Four-line variant (select D2 active low, clock D1, nibble bit 3..0 on D6, D3, D0, D4). Select
// falling starts a frame, select rising ends it. Nibbles are taken on rising clock edges: the 32-bit
// address word, most significant nibble first, with the read flag in bit 31, then for a write the data
// nibbles (high nibble first), each byte stored at the next address. For a read the FPGA drives the
// four data lines: it presents each nibble at a falling clock edge (the first at the first falling edge
// after the address word) and holds it through the following clock-high byte, moving on at each rising
// edge. With the link's read clocks 0x00 0x02 per nibble, byte j is decoded from samples 4j + 1 (high
// nibble) and 4j + 3 (low nibble).
//
// Two-wire boards route the bridge pins to the serial flash while D7 is high (the board pulls D7 low),
// so the FPGA ignores its bus pins then; its reset on D5 is wired directly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "emulator/pin_bus.h"
#include "emulator/registers.h"

namespace vantrel::emu {

enum class BusVariant { None, TwoWire, FourLine };

// Where the FPGA gets its configuration when it leaves reset.
class ConfigurationSource {
  public:
    virtual ~ConfigurationSource() = default;
    // The version of the configuration loaded, or nothing when there is no valid configuration (the
    // FPGA then stays silent until its next reset).
    virtual std::optional<FirmwareVersion> Configure() = 0;
};

class FixedConfiguration : public ConfigurationSource {
  public:
    explicit FixedConfiguration(FirmwareVersion v) : version_(v) {}
    std::optional<FirmwareVersion> Configure() override { return version_; }
    void Set(FirmwareVersion v) { version_ = v; }

  private:
    FirmwareVersion version_;
};

enum class FpgaState { Reset, Loading, Running, Unconfigured };

class Fpga : public PinComponent {
  public:
    Fpga(BusVariant bus, Family family, std::shared_ptr<ConfigurationSource> source, uint64_t load_time_us);

    void OnPins(uint8_t before, uint8_t after, uint64_t now_us) override;
    void OnTime(uint64_t now_us) override;
    void SaveState(const std::filesystem::path& dir) const override { registers_.Save(dir); }
    void LoadState(const std::filesystem::path& dir) override { registers_.Load(dir); }
    uint64_t StateVersion() const override { return registers_.Changes(); }

    // Configures at once (power-up before the bench starts).
    void PowerUp(uint64_t now_us);
    // Starts loading as if the reset had just been released.
    void BeginLoad(uint64_t now_us) {
        Release();
        state_ = FpgaState::Loading;
        load_start_us_ = now_us;
    }

    RegisterFile& registers() { return registers_; }
    const RegisterFile& registers() const { return registers_; }
    FpgaState state() const { return state_; }
    BusVariant bus() const { return bus_; }
    void SetSource(std::shared_ptr<ConfigurationSource> source) { source_ = std::move(source); }
    void SetLoadTimeUs(uint64_t us) { load_time_us_ = us; }
    uint64_t LoadTimeUs() const { return load_time_us_; }
    // The FPGA leaves the serial flash to the bridge: held in reset, or access granted by handshake.
    bool FlashReleased(uint64_t now_us) const;
    // Frames decoded since creation (for tests of the bus model).
    uint64_t FramesStarted() const { return frames_; }

  private:
    enum class Phase { Idle, Command, Write, Read };

    void Configure();
    void Release();
    void TwoWire(uint8_t before, uint8_t after, uint64_t now_us);
    void FourLine(uint8_t before, uint8_t after, uint64_t now_us);
    void PresentTwoWireBit(uint64_t now_us);
    void PresentNibble(uint64_t now_us);

    BusVariant bus_;
    RegisterFile registers_;
    std::shared_ptr<ConfigurationSource> source_;
    uint64_t load_time_us_;
    FpgaState state_ = FpgaState::Reset;
    uint64_t load_start_us_ = 0;

    Phase phase_ = Phase::Idle;
    uint32_t shift_ = 0;  // bits or nibbles received of the command/address word
    uint32_t word_ = 0;
    uint32_t address_ = 0;
    uint32_t data_count_ = 0;  // bits (two-wire) or nibbles (four-line) of the current data byte
    uint32_t data_ = 0;
    uint8_t read_byte_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace vantrel::emu
