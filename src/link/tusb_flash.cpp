// Device link: the flash operations the window runs on a unit, over the serial flash (link/serial_flash.h)
// on the wire of the unit's bus: one line on SPI-only boards, four on QPI boards.
//
// The FPGA is held in reset (D5 low) so that it lets go of the flash while the flash is written.
#include <cstring>

#include "link/pins.h"
#include "link/tusb.h"

namespace vantrel {

namespace {

constexpr uint32_t kFlashBaud = 3000000;

using namespace pins::flash;
constexpr uint8_t kMaskReleased = pins::kNone;

uint32_t CeilDiv(uint32_t n, uint32_t d) {
    return n / d + (n % d != 0);
}

// The pins of a flash operation on a unit whose flash is reached over `qpi` lines: the mask that holds
// the FPGA in reset (or leaves it running), the preset written at the open and the level the pins park
// at, selecting nothing.
uint8_t HoldMask(bool qpi) { return qpi ? kHoldMaskQpi : kHoldMaskSpi; }
uint8_t FreeMask(bool qpi) { return qpi ? kFreeMaskQpi : kFreeMaskSpi; }
uint8_t Preset(bool qpi) { return qpi ? kPresetQpi : kPresetSpi; }
uint8_t Park(bool qpi) { return qpi ? kParkQpi : kParkSpi; }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Helpers

FlashWire& TUSB::WireOf(uint32_t index) {
    if (units_.DevInfo[index].QPI_PRESENT) return qpi_;
    return spi_;
}

std::string TUSB::SerialText(const char* serial) const {
    return std::string(serial, strnlen(serial, 9));
}

std::optional<UnitFirmware> TUSB::FirmwareOfUnit(uint32_t index) const {
    if (!Images) return std::nullopt;
    return Images->FirmwareOf(SerialView(units_.DevInfo[index]));
}

// ---------------------------------------------------------------------------------------------------
// Page programming on the open unit

bool TUSB::SF_SPI_FAST_PROGRAM(uint32_t address, const uint8_t* buff, uint32_t num_bytes) {
    return WithUnitAbandonedOnError([&] { return Flash(spi_).Program(address, buff, num_bytes); });
}

bool TUSB::SF_QPI_FAST_PROGRAM(uint32_t address, const uint8_t* buff, uint32_t num_bytes) {
    return WithUnitAbandonedOnError([&] { return Flash(qpi_).Program(address, buff, num_bytes); });
}

bool TUSB::ProgramOpenUnitPages(uint32_t index, uint32_t address, const uint8_t* buff, uint32_t num_bytes) {
    return WithUnitAbandonedOnError([&] { return FlashOf(index).Program(address, buff, num_bytes); });
}

bool TUSB::OpenForFlash(uint32_t index) {
    return WithUnitAbandonedOnError([&]() -> bool {
        const bool qpi = units_.DevInfo[index].QPI_PRESENT;
        if (!USB_OPEN_BITBANG(index, HoldMask(qpi), kFlashBaud, Preset(qpi))) return false;
        if (!port_.PinsWrite(Park(qpi))) return port_.CycleClose(), false;
        Sleep(100);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------------
// Public operations

bool TUSB::FPGA_ERASE(uint32_t index, bool wait_for_erase) {
    return WithUnitAbandonedOnError([&]() -> bool {
        const bool qpi = units_.DevInfo[index].QPI_PRESENT;
        const uint8_t preset = Preset(qpi);
        if (!USB_OPEN_BITBANG(index, HoldMask(qpi), kFlashBaud, preset)) return false;
        bool ok = port_.PinsWrite(Park(qpi));
        if (ok) {
            Sleep(100);
            StatusBarVal(0, false);
            StatusMessage("Erasing " + SerialText(units_.DevInfo[index].Serial), true);
            ok = FlashOf(index).ChipErase(true, wait_for_erase);
        }
        if (ok) {
            Sleep(500);
            // All pins inputs: the FPGA leaves reset.
            ok = port_.SetMask(kMaskReleased) && port_.PinsWrite(preset);
        }
        if (!ok) {
            StatusOff();
            port_.CycleClose();
            return false;
        }
        port_.Close();
        StatusOff();
        return true;
    });
}

bool TUSB::FPGA_SF_READ(uint32_t index, bool ResetFPGA, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                        bool status_update) {
    return WithUnitAbandonedOnError([&]() -> bool {
        // The single-line read needs IO0 driven, also on a QPI board, whose own masks leave it to the
        // flash; those boards are read over one line with the SPI-only masks.
        const uint8_t preset = Preset(units_.DevInfo[index].QPI_PRESENT);
        if (!USB_OPEN_BITBANG(index, ResetFPGA ? HoldMask(false) : FreeMask(false), kFlashBaud, preset))
            return false;
        if (!port_.PinsWrite(Park(false))) return port_.CycleClose(), false;
        if (ResetFPGA) Sleep(100);
        if (status_update) {
            StatusBarVal(0, false);
            StatusMessage("Reading " + SerialText(units_.DevInfo[index].Serial), true);
        }
        const bool read = Flash(spi_).Read(address, buff, num_bytes, status_update);
        if (!port_.ReleaseAndClose(preset, ResetFPGA ? 500 : 0)) return false;
        if (status_update) {
            StatusBarOff(false);
            StatusMessage("", true);
        }
        return read;
    });
}

bool TUSB::FPGA_FAST_PROGRAM(uint32_t index, bool ResetFPGA, bool erase_data, uint8_t SE_cmd,
                             const uint8_t* buff, uint32_t address, uint32_t num_bytes,
                             uint32_t sector_size) {
    // A sector size of 0 would divide by zero; nothing sensible can be erased with it.
    if (sector_size == 0) return false;
    return WithUnitAbandonedOnError([&]() -> bool {
        const bool qpi = units_.DevInfo[index].QPI_PRESENT;
        const uint8_t preset = Preset(qpi);
        if (!USB_OPEN_BITBANG(index, ResetFPGA ? HoldMask(qpi) : FreeMask(qpi), kFlashBaud, preset)) return false;
        SerialFlash flash = FlashOf(index);
        const std::string serial = SerialText(units_.DevInfo[index].Serial);
        const uint32_t sectors = CeilDiv(num_bytes, sector_size);
        // Parked as on one line, whichever the bus.
        if (!port_.PinsWrite(Park(false))) return port_.CycleClose(), false;
        Sleep(100);
        if (erase_data) {
            StatusBarInit(0, float(sectors), false);
            StatusBarVal(0, false);
            StatusMessage("Erasing Flash " + serial, true);
            for (uint32_t k = 0; k < sectors; ++k) {
                if (!flash.SectorErase(address + k * sector_size, SE_cmd)) return port_.CycleClose(), false;
                StatusBarInc(1, true);
            }
        }
        StatusBarVal(0, false);
        StatusMessage("Programming Flash " + serial, true);
        if (!flash.Program(address, buff, num_bytes)) return port_.CycleClose(), false;
        StatusBarOff(true);
        return port_.ReleaseAndClose(preset, 500);
    });
}

uint8_t TUSB::USB_FLASH_PROGRAM(uint32_t index, const FirmwareImage& image, bool erase_program,
                                bool wait_for_erase, bool verify_program) {
    return WithUnitAbandonedOnError([&]() -> uint8_t {
        const std::string serial = SerialText(units_.DevInfo[index].Serial);
        const uint32_t size = std::min<uint32_t>(image.size, uint32_t(image.bytes.size()));

        if (!OpenForFlash(index)) return PROGRAM_FAILED;

        if (size > 0) {
            SerialFlash flash = FlashOf(index);
            auto fail = [this] {
                StatusBarOff(true);
                port_.CycleClose();
                return PROGRAM_FAILED;
            };
            StatusMessage("Erasing Flash " + serial, true);
            bool ok = flash.ChipErase(erase_program, wait_for_erase);
            StatusBarOff(true);
            if (!ok) return fail();

            StatusMessage("Programming Flash " + serial, true);
            ok = flash.Program(0, image.bytes.data(), size);
            StatusBarOff(true);
            if (!ok) return fail();
            Sleep(500);

            if (verify_program) {
                StatusMessage("Verifying FPGA " + serial, true);
                ok = flash.Verify(0, image.bytes.data(), size);
                StatusBarOff(true);
                if (!ok) return fail();
            }
        }
        return PROGRAM_DONE;
    });
}

bool TUSB::USB_FLASH_PROGRAM_FINISH() {
    return WithUnitAbandonedOnError([&]() -> bool {
        // Releasing the pins lets the FPGA leave reset and load the new image.
        return port_.ReleaseAndClose(Preset(QPI_PRESENT), 500);
    });
}

}  // namespace vantrel
