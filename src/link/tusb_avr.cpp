// Device link: the MCU operations the window runs on a unit, through the MCU programmer.
#include <cstring>

#include "devices/devices.h"
#include "link/pins.h"
#include "link/tusb.h"

namespace vantrel {

bool TUSB::AVR_BUFF_ADD_SB(uint8_t b) {
    return mcu_.StageByte(b);
}

// The driver calls below run inside WithUnitAbandonedOnError, so a driver error closes the unit
// through port_.Abandon before it goes on to the caller; AVR_BUFF_ADD_SB above only stages a byte
// and is not wrapped.
bool TUSB::AVR_PE() {
    return WithUnitAbandonedOnError([&] { return mcu_.ProgrammingEnable(); });
}

bool TUSB::AVR_REG_READ(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t& b4) {
    return WithUnitAbandonedOnError([&] { return mcu_.Read(b1, b2, b3, b4); });
}

bool TUSB::AVR_REG_WRITE(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    return WithUnitAbandonedOnError([&] { return mcu_.Write(b1, b2, b3, b4); });
}

bool TUSB::AVR_FLASH_PAGE_WRITE(const uint8_t* page, uint8_t a7_0, uint8_t b7) {
    return WithUnitAbandonedOnError([&] { return mcu_.WritePage(page, a7_0, b7); });
}

uint8_t TUSB::USB_AVR_PROGRAM(uint32_t index, const FirmwareImage& image) {
    return WithUnitAbandonedOnError([&]() -> uint8_t {
        // The slot's generation and bus are kept in DeviceVersion and QPI_PRESENT before
        // programming, so they describe this unit afterwards, also when programming fails; `index`
        // must name a filled slot.
        DeviceVersion = static_cast<uint8_t>(units_.DevInfo[index].Version);
        QPI_PRESENT = units_.DevInfo[index].QPI_PRESENT;
        return mcu_.Program(units_.DevInfo[index].Serial, QPI_PRESENT, image.bytes, SerialText(units_.DevInfo[index].Serial))
                   ? PROGRAM_DONE
                   : PROGRAM_FAILED;
    });
}

uint8_t TUSB::USB_AVR_PROGRAM_SERIAL(const char* DeviceSerialNumber, const uint8_t* SerialNumber) {
    return WithUnitAbandonedOnError([&]() -> uint8_t {
        const SerialInterface unit = InterfaceOfSerial(std::string_view(DeviceSerialNumber, strnlen(DeviceSerialNumber, 9)));
        // Only generations 2, 4 and 6 carry an MCU; any other serial returns
        // PROGRAM_NOT_APPLICABLE before DeviceVersion or QPI_PRESENT change.
        if (unit.generation != 2 && unit.generation != 4 && unit.generation != 6) return PROGRAM_NOT_APPLICABLE;
        DeviceVersion = static_cast<uint8_t>(unit.generation);
        QPI_PRESENT = unit.qpi;
        return mcu_.ProgramSerial(DeviceSerialNumber, unit.qpi, SerialNumber) ? PROGRAM_DONE : PROGRAM_FAILED;
    });
}

}  // namespace vantrel
