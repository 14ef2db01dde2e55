// A serial NOR flash on the bridge pins: the FPGA's configuration memory.
//
// Pins: D0 IO1 (data out in single-line mode), D1 clock, D2 select (active low), D3 IO2, D4 IO0 (data
// in in single-line mode), D6 IO3. The flash reacts only while its gate says the bridge reaches it (the
// board routes the pins to it, and the FPGA has let go of it); otherwise select reads as high.
//
// Protocol. Select falling starts a command, select rising ends it. Bits are taken on rising clock
// edges, most significant first: one per clock on IO0 in SPI mode, a nibble per clock on IO3..IO0 in
// QPI mode. Output goes out on falling clock edges: the first bit (nibble) at the first falling edge
// after the command, address and dummy cycles, then one per falling edge (SPI: on IO1 only; QPI: on
// IO3..IO0), so the bridge's clock-high sample sees each bit. Both clock polarities work (mode 0 and
// mode 3): only edges inside a selected command count.
//
// Commands (the same opcodes in both modes unless said):
//   06h write enable          05h read status (repeats)    01h write status (bits 7..2; bit 6 QE)
//   35h enter QPI (SPI, needs QE)   F5h exit QPI (QPI)     C7h / 60h chip erase
//   D7h / 20h 4 KiB sector erase    D8h block erase (block size configurable, 64 KiB by default)
//   02h page program          03h read (SPI only)          0Bh fast read (SPI: 8 dummy clocks, QPI: 6)
// Status: bit 0 busy, bit 1 write-enable latch (WEL), bit 6 quad enable (kept over power cycles).
// Erase and program need WEL, take effect at once in the memory and keep the flash busy for their time
// of clock time; WEL clears when the operation ends. While busy only the status read is answered; every
// other command is ignored. Program only clears bits; data past the end of a page wraps to its start,
// and a program whose last byte is incomplete is ignored. Addresses wrap at the end of the memory.
//
// Memory. The memory is built only when something first reads or changes it: until then it is what
// the set-up says (erased, or an image from address 0 that a builder makes on demand). A bench of many
// units that nobody programs so costs neither the memory nor the time to fill it. The memory saved to
// a state folder is skipped while it still holds what the set-up put there (loading the same set-up
// gives it back); once programmed, written or loaded it is saved in full.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emulator/pin_bus.h"

namespace vantrel::emu {

struct SerialFlashTiming {
    uint32_t page_program_us = 400;    // must fit in the link's 1,400-byte idle at the bridge's rate
    uint32_t sector_erase_us = 45000;  // 4 KiB
    uint32_t block_erase_us = 150000;  // D8h block
    uint32_t chip_erase_us = 8000000;
};

struct SerialFlashConfig {
    uint32_t size = 16u << 20;        // bytes; a power of two
    uint32_t block_size = 64u << 10;  // what D8h erases
    SerialFlashTiming timing;
    bool quad_enable = true;  // factory state of the QE bit
};

// One executed (or refused) command, for tests and captures.
struct FlashCommand {
    uint8_t opcode = 0;
    bool qpi = false;       // sent in QPI mode
    bool executed = false;  // false: ignored (busy, no write enable, incomplete, not allowed in the mode)
    uint32_t address = 0;
    uint32_t length = 0;  // data bytes of a program, bytes read, bytes of a write status
    uint64_t at_us = 0;
};

class SerialFlash : public PinComponent {
  public:
    // The bridge reaches the flash at these levels and this time.
    using Gate = std::function<bool(uint8_t levels, uint64_t now_us)>;

    explicit SerialFlash(const SerialFlashConfig& config = {});

    void SetGate(Gate gate) { gate_ = std::move(gate); }

    void OnPins(uint8_t before, uint8_t after, uint64_t now_us) override;
    void OnTime(uint64_t now_us) override;
    // flash.bin (the raw memory image) and flash-status.bin (the status register).
    void SaveState(const std::filesystem::path& dir) const override;
    void LoadState(const std::filesystem::path& dir) override;
    uint64_t StateVersion() const override { return changes_; }

    // --- inspection and set-up (no timing, no write protection) ---
    using ImageBuilder = std::function<std::vector<uint8_t>()>;

    uint32_t Size() const { return config_.size; }
    // The whole memory (built now if it was not yet).
    const std::vector<uint8_t>& Memory() const;
    void Write(uint32_t address, const uint8_t* data, size_t n);  // stores bytes as they are
    void Fill(uint8_t value);
    // Set-up: the memory holds what `build` returns from address 0 (cut at the memory's end) and is
    // erased above it; `build` runs only when the memory is first needed. Counts as what the set-up
    // gives, so an unchanged memory is not saved.
    void SetImage(ImageBuilder build);
    // The same as a change of the unit's content (saved like a program).
    void ReplaceImage(ImageBuilder build);
    // The memory still holds what the set-up put there.
    bool AsSetUp() const { return as_set_up_; }
    // The memory has been built (for tests of the lazy set-up).
    bool Built() const { return !memory_.empty(); }
    uint8_t Status() const;
    bool Busy() const { return busy_; }
    // Busy as of `now_us` (an operation whose time is over is no longer busy).
    bool BusyAt(uint64_t now_us) const { return busy_ && now_us < busy_until_us_; }
    bool QpiMode() const { return qpi_; }
    bool QuadEnabled() const { return (status_nv_ & 0x40) != 0; }
    void SetQuadEnabled(bool on);
    // Time of clock the flash last saw.
    uint64_t LastSeenUs() const { return last_us_; }

    // Commands seen since creation or the last ClearLog (the first `limit` kept).
    const std::vector<FlashCommand>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    void SetLogLimit(size_t limit) { log_limit_ = limit; }
    // Commands refused since creation.
    uint64_t Ignored() const { return ignored_; }
    // Fault: the flash never finishes its operations (stays busy) while set.
    void StickBusy(bool stuck) { stuck_busy_ = stuck; }
    // Fault: these bits of the byte at `address` cannot be programmed (they stay 1).
    void StickBits(uint32_t address, uint8_t bits) { stuck_bits_[address & mask_] = bits; }

  private:
    enum class Phase { Idle, Opcode, Address, Dummy, Data, Output, Ignore };

    void Select(uint64_t now_us);
    void Deselect(uint64_t now_us);
    void ClockIn(uint8_t levels, uint64_t now_us);
    void ClockOut();
    void ByteIn(uint8_t b, uint64_t now_us);
    void AfterAddress();
    void StartOutput();
    uint8_t NextOutputByte();
    void Execute(uint64_t now_us);
    void Finish(uint64_t now_us);
    void StartOperation(uint64_t now_us, uint32_t duration_us);
    void EraseRange(uint32_t start, uint32_t length);
    void Record(bool executed, uint64_t now_us);
    bool Connected(uint8_t levels, uint64_t now_us) const { return !gate_ || gate_(levels, now_us); }

    // Builds the memory from the set-up if it is not built yet.
    void Build() const;

    SerialFlashConfig config_;
    mutable std::vector<uint8_t> memory_;  // empty until built
    mutable ImageBuilder image_;           // what the set-up puts at address 0
    bool as_set_up_ = true;
    uint32_t mask_;  // size - 1
    Gate gate_;

    // Status.
    uint8_t status_nv_ = 0;  // bits 7..2 (QE in bit 6)
    bool wel_ = false;
    bool busy_ = false;
    uint64_t busy_until_us_ = 0;
    bool stuck_busy_ = false;
    std::map<uint32_t, uint8_t> stuck_bits_;
    bool qpi_ = false;
    uint64_t last_us_ = 0;

    // The command in progress.
    bool selected_ = false;
    Phase phase_ = Phase::Idle;
    uint8_t opcode_ = 0;
    uint32_t shift_ = 0;  // bits of the current byte received
    uint8_t in_ = 0;
    uint32_t address_ = 0;
    uint32_t address_bytes_ = 0;
    uint32_t dummy_bytes_ = 0;
    uint32_t data_bytes_ = 0;
    std::array<uint8_t, 256> page_{};
    uint8_t write_status_ = 0;
    bool reading_status_ = false;
    uint32_t read_address_ = 0;
    uint8_t out_ = 0;        // byte being shifted out
    uint32_t out_bits_ = 0;  // bits of `out_` already put out
    uint32_t out_bytes_ = 0;


    uint64_t changes_ = 0;
    uint64_t ignored_ = 0;
    std::vector<FlashCommand> log_;
    size_t log_limit_ = 1u << 20;

    mutable std::filesystem::path saved_dir_;
    mutable uint64_t saved_version_ = ~uint64_t{0};
};

}  // namespace vantrel::emu
