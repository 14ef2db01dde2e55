// The 12G-TWINE's ROM images: a firmware update writes them into the unit's serial flash, image by
// image at the flash addresses of the ROM tables (firmware/rom_tables.h), right after the FPGA image
// while the unit is still open with its FPGA held in reset and its flash freshly chip-erased. The
// images come from the firmware container the link's image source reads.
//
// No user interface toolkit here: messages go to a MessageSink (the panel hands in its error box),
// status and progress to the link's status operations.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/messages.h"
#include "link/unit_io.h"

namespace vantrel {

// The container the link reads its firmware from: that of its ContainerImages, or "QDX.DAT" beside the
// program when the link has no such image source.
std::string RomContainerPath(const UnitIo& usb);

// Writes every image of ROM set `rom_num` (7 or 8) into the flash of unit `index`, in table order.
//
// `initProgram` true: the unit is open from USB_FLASH_PROGRAM and its flash chip-erased; the images are
// page-programmed without any erase (on a four-line unit in QPI, as its FPGA image was). The caller
// releases the unit with USB_FLASH_PROGRAM_FINISH whatever this returns.
// `initProgram` false: each image is written on its own with FPGA_FAST_PROGRAM, which opens the unit,
// erases the image's 4,096-byte sectors first and closes the unit again.
//
// Messages: "Opening <path>" when the container cannot be opened (nothing is written), "Insufficient
// Memory!" when the working buffer cannot be had, "Reading " + the status text of the image when an
// image cannot be read in full (the images before it stay written). A ROM set other than 7 or 8 has no
// table: false at once, nothing opened.
bool WriteAllROMs(UnitIo& usb, uint32_t index, bool initProgram, uint8_t rom_num, MessageSink& messages);

// The body of the extended converter panel's ROM_Program: false at once when no unit is attached,
// otherwise WriteAllROMs(usb, index, true, rom_num).
bool YraRomProgram(UnitIo& usb, uint32_t index, uint8_t rom_num, MessageSink& messages);

}  // namespace vantrel
