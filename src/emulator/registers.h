// The FPGA's register space as the device firmware presents it on the register bus.
//
// Layout the program relies on: a 512-byte block at address 0 whose bytes 0 and 1 hold the signature
// "G" "W" and bytes 2..5 the firmware version (major at 2..3, minor at 4..5, most significant byte
// first); single registers above the block; three write-only test addresses 768..770 on multiviewers.
//
// Behaviour of this model (the device side the program depends on, plus our own choices):
//  - Addresses 0..0x7FFF are stored densely (the whole two-wire space); four-line addresses above
//    that are stored sparsely and read 0 until written.
//  - Bytes 0..5 are read-only: the signature and the version of the running configuration.
//  - Writing 1 to address 0 loads defaults: bytes 6..511 are restored from the device's default block.
//    Any other value written to address 0 is ignored.
//  - Write-only addresses accept writes (each is logged) and read back a configured value (0 unless
//    set).
//  - Multiviewers: byte 6 bit 0 is the flash access handshake. Writing it 1 requests the serial flash;
//    once granted (after a configurable delay, 0 by default) reads show bit 0 set and the FPGA leaves
//    the flash to the bridge. Writing it 0 takes the flash back at once. Byte 52 bit 1 asks the FPGA to
//    reload its layouts from the flash; the reload happens at once, is counted, and the bit reads 0
//    afterwards (the other bits of byte 52 are ordinary settings).
//  - Reads have no side effects.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "devices/devices.h"

namespace vantrel::emu {

constexpr uint32_t kBlockSize = 512;
constexpr uint32_t kDenseSize = 0x8000;

struct FirmwareVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    bool operator==(const FirmwareVersion&) const = default;
};

// The family whose register map a unit carries: the device table's.
using Family = PanelFamily;

class RegisterFile {
  public:
    explicit RegisterFile(Family family);

    // What a read on the bus returns at clock time `now_us`.
    uint8_t BusRead(uint32_t address, uint64_t now_us) const;
    // A write arriving on the bus, with its side effects.
    void BusWrite(uint32_t address, uint8_t value, uint64_t now_us);

    // Direct access for tests and persistence: no side effects, no read-only protection.
    uint8_t Stored(uint32_t address) const;
    void Store(uint32_t address, uint8_t value);

    // The version bytes 0..5 of a running configuration ("G" "W" major minor).
    void SetSignature(FirmwareVersion v);

    // Bytes 6..511 restored by "load defaults" (bytes 0..5 of `block` are ignored).
    void SetDefaults(const std::vector<uint8_t>& block);
    const std::array<uint8_t, kBlockSize>& Defaults() const { return defaults_; }

    void SetWriteOnly(uint32_t address, uint8_t read_value);
    bool IsWriteOnly(uint32_t address) const { return write_only_.count(address) != 0; }
    const std::vector<std::pair<uint32_t, uint8_t>>& WriteOnlyLog() const { return write_only_log_; }
    void ClearWriteOnlyLog() { write_only_log_.clear(); }

    // Multiviewer flash handshake and layout reload.
    bool HasFlashHandshake() const { return family_ == Family::Multiviewer; }
    void SetFlashGrantDelayUs(uint64_t us) { grant_delay_us_ = us; }
    bool FlashGranted(uint64_t now_us) const;
    uint64_t LayoutReloads() const { return layout_reloads_; }
    uint64_t DefaultLoads() const { return default_loads_; }

    Family family() const { return family_; }
    // Number of stores so far (persistence saves only changed state).
    uint64_t Changes() const { return changes_; }

    void Save(const std::filesystem::path& dir) const;
    void Load(const std::filesystem::path& dir);

  private:
    Family family_;
    std::vector<uint8_t> dense_;
    std::map<uint32_t, uint8_t> sparse_;
    std::array<uint8_t, kBlockSize> defaults_{};
    std::map<uint32_t, uint8_t> write_only_;
    std::vector<std::pair<uint32_t, uint8_t>> write_only_log_;
    bool flash_requested_ = false;
    uint64_t flash_request_us_ = 0;
    uint64_t grant_delay_us_ = 0;
    uint64_t layout_reloads_ = 0;
    uint64_t default_loads_ = 0;
    uint64_t changes_ = 0;
};

}  // namespace vantrel::emu
