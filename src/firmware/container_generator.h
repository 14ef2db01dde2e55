// The container generator: builds the firmware container "QDX.DAT" and the include file "QDX_DAT.INC"
// from the build outputs. Every firmware record's FPGA image (Intel HEX, bit-reversed HEX or binary,
// by its image_kind) and, for a record with an MCU, its MCU image (Intel HEX) are appended in record
// order, then the ROM images of the ROM index in index order. The include file gives each image's
// place as constants, one per line, numbers in decimal:
//
//   FIRMWARE_<code>_DATA_POS = <position>;        FIRMWARE_<code>_DATA_SIZE = <size>;
//   FIRMWARE_<code>_AVR_DATA_POS = <position>;    FIRMWARE_<code>_AVR_DATA_SIZE = <size>;
//   ROM_<name>_ADD = <flash address>;  ROM_<name>_POS = <position>;  ROM_<name>_LEN = <length>;
//
// (UTF-8 with a byte-order mark, CR LF line ends). The program is then rebuilt with those values in its
// catalogue and ROM tables.
//
// Nothing is replaced unless the whole run succeeds: every output is written to a temporary file
// beside its final place and renamed into place at the end, so a failed run leaves the earlier files
// (or none) and never a truncated container that could later be flashed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "firmware/catalogue.h"
#include "firmware/messages.h"

namespace vantrel {

inline constexpr const char* kIncludeFileName = "QDX_DAT.INC";

// Where the generator reads and writes.
struct ContainerGeneratorPaths {
    // The folder the catalogue's relative build-output paths (image_path, avr_path) start in.
    std::string build_outputs;
    // The folder of the ROM index "FPGA_ROM.IDX" and the ".ROM" files.
    std::string roms;
    // The include file written.
    std::string include_file;
    // The folders that each receive an identical "QDX.DAT" (one or more).
    std::vector<std::string> output_folders;
};

// The status line and progress bar the generator reports to; the link's status operations have the
// same shape.
class GeneratorProgress {
  public:
    virtual ~GeneratorProgress() = default;
    virtual void StatusBarInit(float min, float max, bool update) = 0;
    virtual void StatusBarInc(float step, bool update) = 0;
    virtual void StatusBarOff(bool update) = 0;
    virtual void StatusMessage(const std::string& text, bool update) = 0;
};

// Reports nothing; for runs without a window.
class SilentProgress : public GeneratorProgress {
  public:
    void StatusBarInit(float, float, bool) override {}
    void StatusBarInc(float, bool) override {}
    void StatusBarOff(bool) override {}
    void StatusMessage(const std::string&, bool) override {}
};

// Runs the generator over `records` (the catalogue's firmware records by default). True when every
// file was written and put in place. Each failure shows its error message through `messages`:
//   "COULD NOT CREATE QDX_DAT.INC!", "COULD NOT CREATE <path>!" (a container copy),
//   "<code>: COULD NOT OPEN <path>" (a build output that cannot be read, lies beyond its flash or holds
//   no data; the binary reader's own messages come first), "COULD NOT OPEN ROM INDEX FILE!",
//   "COULD NOT OPEN ROM FILE <path>!", the ROM index and ROM file readers' refusals,
//   "COULD NOT WRITE <path>!", "COULD NOT KEEP THE EARLIER <path>!", "COULD NOT REPLACE <path>!" (the
//   outputs renamed before it are put back: the include file and containers stay those of one run) and
//   "QDX.DAT WOULD BE LARGER THAN 4294967295 BYTES!".
bool CREATE_QDX_DAT(const ContainerGeneratorPaths& paths, GeneratorProgress& progress, MessageSink& messages,
                    std::span<const FIRMWARE_TYPE> records = FIRMWARE_TABLE);

}  // namespace vantrel
