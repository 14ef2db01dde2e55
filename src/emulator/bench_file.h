// Bench files: the text description of a bench of devices, and the session that runs one with its
// device state kept in plain files between runs.
//
// Format (one setting per line, "#" starts a comment, blank lines are ignored):
//
//   # settings for the whole bench, before the first [device]
//   state = state              folder for saved device state, relative to the bench file; "none" = off
//   capture = captures         optional: every pin byte written to a device goes to <dir>/<serial>.pins
//
//   [device]                   one section per device, in the driver's enumeration order
//   serial = ZNA10234          required
//   description = RV-TWINE     default: the model name of the code
//   vendor = 0x2E9B            default 0x2E9B
//   product = 0x6000           default 0x6000
//   chip = FT245R              FT245R or FT240X; default from the code
//   bus = two-wire             two-wire, four-line or none; default from the code
//   family = converter         converter, multiviewer, extended or none; default from the code
//   custom_name = Studio A     at most 16 characters, kept in the EEPROM user area
//   firmware = 1.7             the version the unit runs, major.minor: on a unit with a flash the
//                              version of the image in its flash; default: the catalogue's latest
//   flash = yes                a serial flash of the firmware record's size that the FPGA boots from;
//                              default: yes for a catalogue code with a register bus
//   flash_image = latest       what the flash holds at the start: latest (the catalogue's version),
//                              major.minor (that version's image), or blank (erased: the FPGA never
//                              configures); another way of giving `firmware`, so give only one of them
//   chip_erase_ms = 8000       time a chip erase keeps the flash busy; default 8000
//   flash_file 0xA00000 = f    the flash holds the bytes of file f (relative to the bench file) from
//                              the given address on, laid over its image (a multiviewer's factory
//                              layouts, say); several lines may give several runs that do not overlap
//   mcu = yes                  the MCU; default: yes for the codes with one (UJA, UKA)
//   mcu_fuses = 0xAF 0x11      the MCU's low and high fuse at the start; default 0xAF 0x11
//   pin_rate = 1000000         pin bytes the bridge clocks out a second (0: at once); default 1000000
//                              on a unit with a flash or an MCU, else 0
//   fpga_load_ms = 2000        time from reset release to the first answer
//   reenumeration_ms = 1500    time a cycled port stays away
//   user_area_size = 64        bytes of EEPROM user area
//   access = denied            the system refuses this user the unit (no device rule): it is listed,
//                              but every open fails as the driver reports it; default granted
//   register 6 = 1 0x20 7      register bytes from the given address on (decimal or 0x hex, or
//   register 256 = "CAM 1"     text in double quotes: its character codes, no terminator)
//   write_only 768 = 0         a write-only address and the value reads return
//
// Numbers are decimal or 0x-prefixed hexadecimal. Register lines also set the block that "load
// defaults" restores.
//
// State folder: <state>/<serial the bench file gives>/ holds registers.bin (register bytes 0..0x7FFF),
// registers-high.txt (four-line registers above that), user-area.bin, identity.txt (the identity the
// device enumerates with, EEPROM programs included) and eeprom-record.bin (the last record written);
// the board parts add theirs as raw images: flash.bin (the whole flash; written only once the flash
// differs from what the bench file puts there) and flash-status.bin, mcu-flash.bin, mcu-eeprom.bin and
// mcu-fuses.bin (low, high, extended fuse, lock bits). The state is loaded when the session starts, and
// what it holds wins over the bench file (a unit updated once boots the updated image from then on);
// it is saved whenever a device is closed after a change, and when the session ends. Delete a unit's
// folder to start it afresh from the bench file.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/bench.h"

namespace vantrel::emu {

class BenchFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct BenchFileDevice {
    DeviceConfig config;
    std::map<uint32_t, uint8_t> write_only;
};

struct BenchFile {
    std::optional<std::filesystem::path> state_dir;    // absolute; empty when saving is off
    std::optional<std::filesystem::path> capture_dir;  // absolute
    std::vector<BenchFileDevice> devices;
};

// Throws BenchFileError("<file>:<line>: <problem>").
BenchFile ParseBenchFile(const std::filesystem::path& file);
BenchFile ParseBenchText(const std::string& text, const std::filesystem::path& base_dir,
                         const std::string& name_for_errors);

class BenchSession {
  public:
    // Called for each device right after it is created from the file (with the board parts the file
    // gives it) and before its saved state is loaded: the place to put other or further parts on it
    // (AttachBoardParts replaces the flash and the MCU), whose state then loads too.
    using BoardBuilder = std::function<void(Device&, const BenchFileDevice&)>;

    // Builds the bench from `file`, loads saved state, opens capture files. `capture_override` (the
    // environment's capture folder) takes precedence over the file's, and so does `state_override`
    // over the file's state folder (a bench file in a folder that is not the user's to write). Throws
    // BenchFileError.
    BenchSession(Clock& clock, const std::filesystem::path& file,
                 std::optional<std::filesystem::path> capture_override = std::nullopt,
                 BoardBuilder build_board = nullptr,
                 std::optional<std::filesystem::path> state_override = std::nullopt);
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    Bench& bench() { return *bench_; }
    // Saves every device whose state changed since it was last saved.
    void SaveChanged();
    std::optional<std::filesystem::path> StateDir() const { return state_dir_; }

  private:
    void Save(Device& d);

    std::unique_ptr<Bench> bench_;
    std::optional<std::filesystem::path> state_dir_;
    std::map<const Device*, uint64_t> saved_version_;
    std::map<const Device*, std::unique_ptr<std::ofstream>> captures_;
};

}  // namespace vantrel::emu
