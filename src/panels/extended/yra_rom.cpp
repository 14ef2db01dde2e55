#include "panels/extended/yra_rom.h"

#include <cstring>
#include <new>
#include <vector>

#include "firmware/container.h"
#include "firmware/container_images.h"
#include "firmware/rom_tables.h"

namespace vantrel {

namespace {

constexpr uint8_t kSectorEraseCmd = 0xD7;
constexpr uint32_t kRomSectorSize = 4096;

}  // namespace

std::string RomContainerPath(const UnitIo& usb) {
    if (const auto* images = dynamic_cast<const ContainerImages*>(usb.FirmwareImages())) return images->ContainerPath();
    return ContainerPath();
}

bool WriteAllROMs(UnitIo& usb, uint32_t index, bool initProgram, uint8_t rom_num, MessageSink& messages) {
    const std::span<const ROM_IMAGE_TYPE> set = RomSet(rom_num);
    if (set.empty() || index >= usb.Units().NumDevices || index >= usb.Units().DevInfo.size()) return false;
    const USB_DEVICE_LIST_TYPE& unit = usb.Units().DevInfo[index];

    ContainerFile container;
    if (!container.Open(RomContainerPath(usb))) {
        messages.Error("Opening " + container.Path());
        return false;
    }
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(RomSetLongest(rom_num));
    } catch (const std::bad_alloc&) {
        messages.Error("Insufficient Memory!");
        return false;  // the container closes with its object
    }

    const std::string prefix = "Programming " + std::string(unit.Serial, strnlen(unit.Serial, 9)) + " ROM ";
    const std::string count = std::to_string(set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        const ROM_IMAGE_TYPE& image = set[i];
        const std::string status = prefix + std::to_string(i + 1) + " of " + count;
        usb.StatusMessage(status, true);
        if (!container.ReadAt(image.pos, image.len, buffer.data())) {
            messages.Error("Reading " + status);
            container.Close();
            usb.StatusOff();
            return false;
        }
        bool written;
        if (initProgram) {
            // The unit is open and erased: pages only.
            written = usb.ProgramOpenUnitPages(index, image.flash_address, buffer.data(), image.len);
        } else {
            written = usb.FPGA_FAST_PROGRAM(index, true, true, kSectorEraseCmd, buffer.data(),
                                            image.flash_address, image.len, kRomSectorSize);
        }
        if (!written) {
            container.Close();
            usb.StatusOff();
            return false;
        }
    }
    container.Close();
    usb.StatusOff();
    return true;
}

bool YraRomProgram(UnitIo& usb, uint32_t index, uint8_t rom_num, MessageSink& messages) {
    if (usb.Units().NumDevices == 0) return false;
    return WriteAllROMs(usb, index, true, rom_num, messages);
}

}  // namespace vantrel
