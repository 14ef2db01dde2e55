#include "app/unit_update.h"

#include "firmware/catalogue.h"
#include "firmware/device_table.h"
#include "firmware/unit_images.h"
#include "link/tusb.h"
#include "panels/extended/yra_rom.h"
#include "panels/multiviewer/sya_layout_flash.h"

namespace vantrel {

std::optional<FirmwareVersionNumber> RunningFirmware(TUSB& usb, uint32_t index, uint8_t* answer, uint32_t* row) {
    uint16_t major = 0, minor = 0;
    uint32_t unit_num = 0;
    const uint8_t a = usb.FPGA_FIND_VERSION(index, major, minor, unit_num);
    if (answer) *answer = a;
    if (row) *row = unit_num;
    if (a != VERSION_LATEST && a != VERSION_DIFFERS) return std::nullopt;
    return FirmwareVersionNumber{major, minor};
}

namespace {

uint8_t ProgramResult(ImageRead read) {
    return read == ImageRead::NotApplicable ? TUSB::PROGRAM_NOT_APPLICABLE : TUSB::PROGRAM_FAILED;
}

}  // namespace

uint8_t ProgramFpgaImage(TUSB& usb, uint32_t index, bool from_build_outputs, bool erase, bool wait, bool verify) {
    FirmwareImage image;
    const ImageRead read = ReadFpgaImage(usb.Images.get(), SerialView(usb.Units().DevInfo[index]), from_build_outputs, usb.status(), image);
    if (read != ImageRead::Read) return ProgramResult(read);
    return usb.USB_FLASH_PROGRAM(index, image, erase, wait, verify);
}

uint8_t ProgramMcuImage(TUSB& usb, uint32_t index, bool from_build_outputs) {
    FirmwareImage image;
    const ImageRead read = ReadMcuImage(usb.Images.get(), SerialView(usb.Units().DevInfo[index]), from_build_outputs, usb.status(), image);
    if (read != ImageRead::Read) return ProgramResult(read);
    return usb.USB_AVR_PROGRAM(index, image);
}

bool WriteRomImages(TUSB& usb, uint32_t index, uint32_t unit_num, RomDefaults defaults, MessageSink& messages) {
    if (unit_num >= DEVICE_TABLE.size()) return false;
    const uint8_t rom_num = RomSetOf(DEVICE_TABLE[unit_num]);
    switch (RomSetOwner(rom_num)) {
        case PanelFamily::Multiviewer:
            return SYA_RomProgram(usb, index, rom_num, defaults.sd43, defaults.gap);
        case PanelFamily::Extended:
            return YraRomProgram(usb, index, rom_num, messages);
        case PanelFamily::Converter:
        case PanelFamily::None:
            break;
    }
    return true;  // no ROM set
}

UnitUpdateResult UpdateUnitFirmware(TUSB& usb, uint32_t index, uint32_t unit_num, UnitUpdateOptions options,
                                    const std::function<bool()>& rom,
                                    const std::function<void(UpdateStep)>& failed) {
    UnitUpdateResult result;
    auto fail = [&](UpdateStep step) {
        if (!result.failed) result.failed = step;
        if (failed) failed(step);
    };
    if (unit_num < DEVICE_CODE_TABLE.size() && DEVICE_CODE_TABLE[unit_num].has_mcu &&
        ProgramMcuImage(usb, index, options.from_build_outputs) == TUSB::PROGRAM_FAILED) {
        fail(UpdateStep::Mcu);
        return result;
    }
    // Only a completed write leaves the unit open for the ROM images and the release; a unit the
    // catalogue has no image for was never opened, and its flash is untouched.
    if (ProgramFpgaImage(usb, index, options.from_build_outputs, true, true, options.verify) != TUSB::PROGRAM_DONE) {
        fail(UpdateStep::Flash);
        return result;
    }
    const bool rom_written = rom ? rom() : true;
    if (!rom_written) fail(UpdateStep::Rom);
    if (!usb.USB_FLASH_PROGRAM_FINISH()) {
        fail(UpdateStep::Release);
    } else if (!usb.FPGA_LOAD_WAIT(index)) {
        fail(UpdateStep::Start);
    } else if (rom_written) {
        result.version = RunningFirmware(usb, index);
    }
    return result;
}

}  // namespace vantrel
