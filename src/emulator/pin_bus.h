// The board side of a bridge: the eight data pins D0..D7 (link/pins.h) and the parts wired to them.
//
// Pin levels. Each pin is driven by the bridge when its bit is set in the bridge's direction mask in
// synchronous bit-bang mode; otherwise by whichever board parts drive it (several parts driving one
// pin resolve as wired-AND: low wins); otherwise the pin floats to its pull resistor (high for every
// pin except those a board pulls low). The bridge wins over a part that drives the same pin: the
// board's series resistors make the bridge's output dominate, and the part sees the bridge's level.
//
// Reaction. Whenever the levels change (the bridge drives a new byte, changes its direction mask, or a
// part changes its own outputs) every part is told the old and the new levels and may change what it
// drives; the bus repeats that until the levels are stable. Parts therefore act on edges: a part that
// presents data "on the falling clock edge" changes its outputs in the call that reports the fall, and
// the new levels are in place before the bridge samples the pins for its next byte.
//
// Sample timing (synchronous bit-bang): the bridge samples all eight pins immediately BEFORE it drives
// each byte it is given. Sample k is therefore the level of the pins after byte k-1 was driven and the
// board reacted to it; the sample of byte 0 of a write shows the pins as the previous write (or the
// last direction change) left them. This is the chip's documented behaviour: a sample is one byte
// behind the output.
//
// What that means for a part that answers the link's readers (each checked in the bench's tests):
//  - a part that presents data at falling clock edges and holds it through the clock-high byte is read
//    from the sample of the clock-high byte: the FPGA's two-wire and four-line reads, an SPI flash
//    (mode 0) and a QPI flash;
//  - an MCU in serial programming mode must change MISO at rising clock edges: the link takes the echo
//    of an instruction's second byte from samples 36, 38, ..., 50 and the reply byte from samples 51,
//    53, ..., 65 of the 67-byte instruction frame, which only a rising-edge output satisfies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "link/pins.h"

namespace vantrel::emu {

// A part of the board wired to the bridge's data pins: the FPGA, a serial flash, an MCU.
class PinComponent {
  public:
    virtual ~PinComponent() = default;

    // The pin levels changed from `before` to `after` at clock time `nowUs`.
    virtual void OnPins(uint8_t before, uint8_t after, uint64_t nowUs) = 0;
    // Time passed without a pin change. Called before every sample and on every inspection, so a part
    // that changes state after a delay (an FPGA that finishes loading) does so at the right moment.
    // A second call with the time of the last one changes nothing, so the bus need not repeat it.
    virtual void OnTime(uint64_t nowUs) {}
    // The pins this part drives at present, and their levels. Plain reads, not virtual calls: the bus
    // resolves the levels several times for every pin byte of a long flash write.
    uint8_t DriveMask() const { return drive_mask_; }
    uint8_t DriveLevels() const { return drive_levels_; }

    // Persistent state (register contents, flash and MCU memories) in plain files under `dir`. The
    // bench library keeps one folder per device; parts without memory need not override these.
    virtual void SaveState(const std::filesystem::path& dir) const {}
    virtual void LoadState(const std::filesystem::path& dir) {}
    // Grows whenever the persistent state changes (so unchanged state need not be written again).
    virtual uint64_t StateVersion() const { return 0; }

  protected:
    // What the part drives: it changes these in its OnPins and OnTime (or while it is being set up).
    uint8_t drive_mask_ = 0;
    uint8_t drive_levels_ = 0;
};

class PinBus {
  public:
    // Bits set in `pull_ups` float high when nobody drives them, the others float low.
    explicit PinBus(uint8_t pull_ups = 0xFF) : pull_ups_(pull_ups), levels_(pull_ups) {}

    void Attach(std::shared_ptr<PinComponent> part);
    // Takes a part off the board: it drives nothing and hears nothing from now on. The levels settle
    // again at the next bridge change or inspection.
    void Detach(const std::shared_ptr<PinComponent>& part);
    const std::vector<std::shared_ptr<PinComponent>>& Parts() const { return parts_; }

    // The bridge drives the pins in `mask` to `levels` (mask 0: the bridge drives nothing).
    void DriveFromBridge(uint8_t mask, uint8_t levels, uint64_t now_us);
    // One byte of synchronous bit-bang: lets time-dependent parts act, takes the settled levels as the
    // sample, then drives the byte. The same as Levels(now_us) followed by DriveFromBridge(mask,
    // levels, now_us), without telling the parts a second time that the clock reads `now_us`.
    uint8_t SampleThenDrive(uint8_t mask, uint8_t levels, uint64_t now_us);
    // Lets time-dependent parts act, then returns the settled levels.
    uint8_t Levels(uint64_t now_us);
    // The levels as they are, without letting time act.
    uint8_t CurrentLevels() const { return levels_; }
    uint8_t PullUps() const { return pull_ups_; }
    // Level changes that did not settle within the iteration bound (parts driving each other in a
    // loop). Zero on a sound board.
    uint64_t Oscillations() const { return oscillations_; }

  private:
    // The levels the bridge and the parts give the pins now (inline: several times a pin byte).
    uint8_t Resolve() const {
        uint8_t driven_by_parts = 0;
        uint8_t part_levels = 0xFF;  // wired-AND among parts
        for (const auto& p : parts_) {
            uint8_t m = p->DriveMask();
            driven_by_parts |= m;
            part_levels &= uint8_t(~m | p->DriveLevels());
        }
        uint8_t floating = uint8_t(~bridge_mask_ & ~driven_by_parts);
        return uint8_t((bridge_levels_ & bridge_mask_) | (part_levels & driven_by_parts & ~bridge_mask_) |
                       (pull_ups_ & floating));
    }
    void Settle(uint64_t now_us);

    uint8_t pull_ups_;
    uint8_t bridge_mask_ = 0;
    uint8_t bridge_levels_ = 0;
    uint8_t levels_;
    uint64_t oscillations_ = 0;
    std::vector<std::shared_ptr<PinComponent>> parts_;
};

}  // namespace vantrel::emu
