// The serial flash behind the bridge, written once over a FlashWire (one line or four). The unit is
// open with the FPGA held in reset (it lets go of the flash) before any of these is called; they report
// progress on the status line's bar.
//
// Page programs go out PagesPerFlush pages per USB write with a fixed idle of 1,400 pin bytes after each
// page instead of a status poll, so a whole image needs no USB round trip per page.
#pragma once

#include <cstdint>
#include <vector>

#include "link/bitbang_port.h"
#include "link/clock.h"
#include "link/flash_wire.h"
#include "link/progress.h"

namespace vantrel {

class SerialFlash {
  public:
    SerialFlash(BitBangPort& port, FlashWire& wire, StatusProgress& progress, Clock& clock)
        : port_(port), wire_(wire), progress_(progress), clock_(clock) {}

    // Polls the status until its busy and write-enable bits are clear, at most `limit_ms` of clock time;
    // `sleep_ms` between polls; `progress` advances the bar per busy poll.
    bool Wait(uint32_t sleep_ms, bool progress, uint64_t limit_ms);
    // Chip erase (without `erase`, only the wait for one already running); without `wait` the wire's
    // mode is not left (the flash, still erasing, would ignore the exit).
    bool ChipErase(bool erase, bool wait);
    bool SectorErase(uint32_t address, uint8_t se_cmd);
    // Page programming from `address` (a multiple of 256).
    bool Program(uint32_t address, const uint8_t* data, uint32_t count);
    // Reads `count` bytes into `out` (progress on the bar when `progress`), or compares them with
    // `expect` (always with progress): false at the first chunk that differs.
    bool Read(uint32_t address, uint8_t* out, uint32_t count, bool progress);
    bool Verify(uint32_t address, const uint8_t* expect, uint32_t count);

  private:
    bool ReadChunks(uint32_t address, uint8_t* out, const uint8_t* expect, uint32_t count, bool progress);

    BitBangPort& port_;
    FlashWire& wire_;
    StatusProgress& progress_;
    Clock& clock_;
    std::vector<uint8_t> stage_;  // one page of staged pin bytes, reused
};

}  // namespace vantrel
