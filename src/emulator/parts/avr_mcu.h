// The MCU on the bridge pins: an 8-bit AVR with 128 KiB of program flash, EEPROM and fuses, reached
// through its serial programming interface.
//
// Pins: D0 MISO (driven by the MCU), D1 SCK, D4 MOSI, D5 reset (low = held in reset). The MCU listens
// only while its gate says the bridge reaches it (on two-wire boards D7 low, the setting that does not
// route the pins to the serial flash).
//
// Serial programming: while reset is low the MCU takes MOSI on rising SCK edges in four-byte
// instructions; its bit count restarts whenever reset falls. MISO shows the top bit of its shift register
// and changes on falling edges, so each byte comes back during the next one (the second byte of an
// instruction during the third); a read instruction's answer is loaded into the shift register when the
// third byte is complete and comes out during the fourth. With the link's frames (00h, four serial bytes
// of two pin bytes per bit, 00h, 00h) each bit is in the sample of its clock-high byte: an answer's bits
// in samples 51, 53, ..., 65; the echo's in samples 35, 37, ..., 49, which the Programming Enable read
// sees at 36, 38, ..., 50 because the sample of the reset byte written just before is still queued in
// front of them.
// Programming Enable (ACh 53h xx xx) enables the other instructions until reset rises. Instructions:
//   F0h poll (answer bit 0 = busy)     50h 00h / 58h 08h / 50h 08h / 58h 00h  low, high, extended fuse,
//   lock bits     30h 00h a  signature byte     20h/28h hi lo  program memory low/high byte of a word
//   A0h hi lo  EEPROM read     C0h hi lo v  EEPROM write     40h/48h 00h w b  page buffer low/high byte
//   4Ch hi lo 00h  write page     ACh 80h  chip erase (EEPROM kept when the high fuse's EESAVE bit,
//   bit 3, is 0)     ACh A0h/A8h/A4h 00h v  write low/high/extended fuse
// Writes keep the MCU busy for their time of clock time; while busy every instruction but the poll is
// ignored. A page write only clears bits (program memory must be erased first).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "emulator/pin_bus.h"

namespace vantrel::emu {

struct AvrMcuTiming {
    uint32_t chip_erase_us = 9000;
    uint32_t page_write_us = 4500;
    uint32_t eeprom_write_us = 9000;
    uint32_t fuse_write_us = 4500;
};

struct AvrMcuConfig {
    uint32_t flash_size = 128u << 10;
    uint32_t eeprom_size = 4u << 10;
    uint8_t low_fuse = 0xE1;  // the part's factory fuses
    uint8_t high_fuse = 0x99;
    uint8_t extended_fuse = 0xFD;
    uint8_t lock_bits = 0xFF;
    std::array<uint8_t, 3> signature = {0x1E, 0x97, 0x02};
    AvrMcuTiming timing;
};

class AvrMcu : public PinComponent {
  public:
    explicit AvrMcu(const AvrMcuConfig& config = {});

    // The MCU is reached while (levels & gate_mask) == gate_levels.
    void SetGate(uint8_t gate_mask, uint8_t gate_levels) {
        gate_mask_ = gate_mask;
        gate_levels_ = gate_levels;
    }

    void OnPins(uint8_t before, uint8_t after, uint64_t now_us) override;
    void OnTime(uint64_t now_us) override;
    // mcu-flash.bin, mcu-eeprom.bin and mcu-fuses.bin (low, high, extended fuse, lock bits).
    void SaveState(const std::filesystem::path& dir) const override;
    void LoadState(const std::filesystem::path& dir) override;
    uint64_t StateVersion() const override { return changes_; }

    // --- inspection and set-up ---
    const std::vector<uint8_t>& Flash() const { return flash_; }
    const std::vector<uint8_t>& Eeprom() const { return eeprom_; }
    void WriteFlash(uint32_t address, const std::vector<uint8_t>& bytes);
    void WriteEeprom(uint32_t address, const std::vector<uint8_t>& bytes);
    uint8_t LowFuse() const { return fuses_[0]; }
    uint8_t HighFuse() const { return fuses_[1]; }
    uint8_t ExtendedFuse() const { return fuses_[2]; }
    void SetFuses(uint8_t low, uint8_t high);
    bool ProgrammingEnabled() const { return programming_; }
    bool InReset() const { return in_reset_; }

    // Instructions executed since creation or the last ClearLog (four bytes each).
    const std::vector<std::array<uint8_t, 4>>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    uint64_t PageWrites() const { return page_writes_; }
    uint64_t FuseWrites() const { return fuse_writes_; }
    uint64_t EepromWrites() const { return eeprom_writes_; }
    uint64_t ChipErases() const { return chip_erases_; }
    uint64_t ResetPulses() const { return reset_pulses_; }

    // Faults: the next `n` times reset falls the MCU stays out of step (puts out nothing, ignores
    // Programming Enable); with -1 it never answers.
    void MissProgrammingEnable(int n) { miss_pe_ = n; }
    // The MCU stays busy after every write while set.
    void StickBusy(bool stuck) { stuck_busy_ = stuck; }
    // Fuse writes are refused while set (the fuses keep their values).
    void LockFuses(bool locked) { fuses_locked_ = locked; }

  private:
    void EnterReset();
    void LeaveReset();
    bool Connected(uint8_t levels) const { return (levels & gate_mask_) == gate_levels_; }
    bool BusyAt(uint64_t now_us) const { return stuck_busy_ || (busy_ && now_us < busy_until_us_); }
    // The answer to a read instruction whose first three bytes are `instr` (bits 31..8).
    bool Answer(uint32_t instr, uint64_t now_us, uint8_t& reply) const;
    void Execute(uint32_t instr, uint64_t now_us);
    void StartWrite(uint64_t now_us, uint32_t duration_us);

    AvrMcuConfig config_;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> eeprom_;
    std::array<uint8_t, 4> fuses_{};  // low, high, extended, lock
    std::array<uint8_t, 256> page_buffer_{};
    uint8_t gate_mask_ = 0;
    uint8_t gate_levels_ = 0;

    bool in_reset_ = false;
    bool muted_ = false;
    bool programming_ = false;
    uint32_t bits_ = 0;
    uint32_t instr_ = 0;
    uint8_t pipe_ = 0;  // the shift register: MOSI in at the bottom, MISO from the top
    bool busy_ = false;
    uint64_t busy_until_us_ = 0;
    bool stuck_busy_ = false;
    bool fuses_locked_ = false;
    int miss_pe_ = 0;

    uint64_t changes_ = 0;
    uint64_t page_writes_ = 0, fuse_writes_ = 0, eeprom_writes_ = 0, chip_erases_ = 0, reset_pulses_ = 0;
    std::vector<std::array<uint8_t, 4>> log_;

    mutable std::filesystem::path saved_dir_;
    mutable uint64_t saved_version_ = ~uint64_t{0};
};

}  // namespace vantrel::emu
