// The write of a unit's firmware, as one unit's steps, shared by the window's "Update Firmware" and
// the command line's update: the MCU (when the unit has one), the FPGA image (erase, program, verify
// when asked), the ROM images of its family, the release and the start. No widget and no question:
// the caller asks first and keeps the backup; this part says which step failed, at the moment it
// fails, so that a window can show its box there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/update_safety.h"

namespace vantrel {

class TUSB;
class MessageSink;

// The firmware unit `index` runs, from FPGA_FIND_VERSION: nothing when it answers without a version
// (no signature, no answer, another unit). `answer` and `row`, when given, receive the link's answer and
// the unit's catalogue row.
std::optional<FirmwareVersionNumber> RunningFirmware(TUSB& usb, uint32_t index, uint8_t* answer = nullptr,
                                                     uint32_t* row = nullptr);

// Unit `index`'s FPGA image, read through the link's image source before the unit is opened, then
// written by the link (see TUSB::USB_FLASH_PROGRAM for `erase`, `wait` and `verify`). TUSB's
// PROGRAM_DONE or PROGRAM_FAILED; PROGRAM_NOT_APPLICABLE when the code is not in the catalogue. An image
// that cannot be read leaves the unit untouched: neither opened nor cycled.
uint8_t ProgramFpgaImage(TUSB& usb, uint32_t index, bool from_build_outputs, bool erase, bool wait, bool verify);
// The MCU program the same way; PROGRAM_NOT_APPLICABLE also for a unit without an MCU.
uint8_t ProgramMcuImage(TUSB& usb, uint32_t index, bool from_build_outputs);

// The steps of an update that can fail, in their order.
enum class UpdateStep { Mcu, Flash, Rom, Release, Start };

// The layout defaults the factory layouts of a multiviewer are written with (the layout editor's
// "Default SD Output Aspect" and "Default Gap Size"; the editor starts at 4:3 and 2).
struct RomDefaults {
    bool sd43 = true;
    uint32_t gap = 2;
};

// Writes the ROM images of unit `index` (catalogue row `unit_num`) on a unit left open by a completed
// FPGA write: a multiviewer's factory layouts, an extended converter's tables; true when its family
// has none. The extended converter's readers say what went wrong through `messages`.
bool WriteRomImages(TUSB& usb, uint32_t index, uint32_t unit_num, RomDefaults defaults, MessageSink& messages);

struct UnitUpdateOptions {
    bool from_build_outputs = false;  // the factory setting that reads the images from build outputs
    bool verify = false;              // read the flash back after programming
};

struct UnitUpdateResult {
    std::optional<UpdateStep> failed;             // the first step that failed; nothing: all went through
    std::optional<FirmwareVersionNumber> version;  // what the unit runs afterwards, when it answered
};

// Programs unit `index` (catalogue row `unit_num`): MCU, FPGA image, ROM images (through `rom`), release,
// start, then reads the version it runs. A failed MCU or FPGA write ends it there (the link has closed
// the unit and cycled its port); a failed ROM write still releases and starts the unit. `failed` is
// called at each failure, before the next step runs; the ROM and the release may both fail.
UnitUpdateResult UpdateUnitFirmware(TUSB& usb, uint32_t index, uint32_t unit_num, UnitUpdateOptions options,
                                    const std::function<bool()>& rom,
                                    const std::function<void(UpdateStep)>& failed = {});

}  // namespace vantrel
