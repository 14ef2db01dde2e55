// Device link: register transfers, the firmware version, FPGA reset and load wait, and the hand-over
// with the polling worker. A transfer opens the unit by serial in bit-bang mode and runs its frame on
// the register bus (link/register_bus.h), which closes the unit again.
#include <cstring>

#include "link/pins.h"
#include "link/tusb.h"

namespace vantrel {

namespace {

constexpr uint32_t kBusBaud = RegisterBus::kBaud;

// The FPGA reset holds the FPGA as the flash operations do.
constexpr uint8_t kResetMaskFourLine = pins::flash::kHoldMaskQpi, kResetPresetFourLine = pins::flash::kPresetQpi;
constexpr uint8_t kResetMaskTwoWire = pins::flash::kHoldMaskSpi, kResetPresetTwoWire = pins::flash::kPresetSpi;
constexpr uint8_t kHoldFpgaInReset = pins::flash::kParkSpi;  // D5 low, select high

// The block must hold at least two bytes; 'G','W' at its start marks a loaded FPGA image.
bool HasSignature(const uint8_t* block) { return block[0] == 'G' && block[1] == 'W'; }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Opening a unit

bool TUSB::USB_OPEN_BITBANG(uint32_t index, uint8_t mask, uint32_t baud, uint8_t preset) {
    // DeviceVersion and QPI_PRESENT are set from the slot before the open, so they change even
    // when the open fails.
    DeviceVersion = static_cast<uint8_t>(units_.DevInfo[index].Version);
    QPI_PRESENT = units_.DevInfo[index].QPI_PRESENT;
    return port_.Open(units_.DevInfo[index].Serial, mask, baud, preset);
}

// ---------------------------------------------------------------------------------------------------
// Register transfers

uint8_t TUSB::FPGA_READ_BYTES(uint32_t index, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                              bool CheckSerial) {
    return WithUnitAbandonedOnError([&]() -> uint8_t {
        const USB_DEVICE_LIST_TYPE& dev = units_.DevInfo[index];
        const bool fourLine = dev.QPI_PRESENT;
        if (!USB_OPEN_BITBANG(index, RegisterBus::Mask(fourLine), RegisterBus::kBaud, RegisterBus::Preset(fourLine)))
            return READ_FAILED;
        if (CheckSerial) {
            char serial[16] = {};
            // The first 8 bytes of the opened unit's serial must match the slot; a different unit
            // is closed and reported as READ_OTHER_UNIT before any bus traffic.
            if (!port_.OpenSerial(serial) || std::memcmp(serial, dev.Serial, 8) != 0) {
                port_.Close();
                return READ_OTHER_UNIT;
            }
        }
        // The register bus closes the unit at the end of the frame.
        return bus_.Read(fourLine, buff, address, num_bytes) ? READ_DONE : READ_FAILED;
    });
}

bool TUSB::FPGA_WRITE_BYTES(uint32_t index, const uint8_t* buff, uint32_t address, uint32_t num_bytes) {
    return WithUnitAbandonedOnError([&]() -> bool {
        const bool fourLine = units_.DevInfo[index].QPI_PRESENT;
        if (!USB_OPEN_BITBANG(index, RegisterBus::Mask(fourLine), RegisterBus::kBaud, RegisterBus::Preset(fourLine)))
            return false;
        return bus_.Write(fourLine, buff, address, num_bytes);
    });
}

// ---------------------------------------------------------------------------------------------------
// Firmware version, FPGA reset and load wait

uint8_t TUSB::ReadBlockStart(uint32_t index, uint8_t* block, uint32_t num_bytes) {
    // FPGA_READ_BYTES has already abandoned the unit before rethrowing, so a driver error can be
    // turned into READ_FAILED here and retried by the callers.
    try {
        return FPGA_READ_BYTES(index, block, 0, num_bytes, true);
    } catch (const d2xx::LibraryError&) {
        return READ_FAILED;
    }
}

uint8_t TUSB::FPGA_FIND_VERSION(uint32_t index, uint16_t& fpga_version_major, uint16_t& fpga_version_minor,
                                uint32_t& unit_num) {
    // Without firmware facts the expected version is 0.0 and unit_num stays 0.
    uint32_t expectMajor = 0, expectMinor = 0;
    unit_num = 0;
    if (std::optional<UnitFirmware> unit = FirmwareOfUnit(index)) {
        unit_num = unit->unit_num;
        expectMajor = unit->major;
        expectMinor = unit->minor;
    }
    fpga_version_major = 0;
    fpga_version_minor = 0;
    uint8_t result = VERSION_READ_FAILED;
    // Up to four reads: a failed read or a missing signature tries again, and the last attempt's
    // code is returned; a failed read's code is passed through as is.
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint8_t block[6] = {};
        uint8_t r = ReadBlockStart(index, block, 6);
        if (r != READ_DONE) {
            result = r;
            continue;
        }
        if (HasSignature(block)) {
            // Big-endian fields: 'G','W',0x01,0x02,0x00,0x05 gives major 258, minor 5.
            fpga_version_major = uint16_t(block[2] << 8 | block[3]);
            fpga_version_minor = uint16_t(block[4] << 8 | block[5]);
            result = fpga_version_major == expectMajor && fpga_version_minor == expectMinor ? VERSION_LATEST
                                                                                              : VERSION_DIFFERS;
            break;
        }
        result = VERSION_NO_SIGNATURE;
    }
    return result;
}

bool TUSB::FPGA_RESET(uint32_t index) {
    return WithUnitAbandonedOnError([&]() -> bool {
        bool fourLine = units_.DevInfo[index].QPI_PRESENT;
        uint8_t preset = fourLine ? kResetPresetFourLine : kResetPresetTwoWire;
        if (!USB_OPEN_BITBANG(index, fourLine ? kResetMaskFourLine : kResetMaskTwoWire, kBusBaud, preset))
            return false;
        // A failed pin write cycles the port before closing.
        if (!port_.PinsWrite(kHoldFpgaInReset)) return port_.CycleClose(), false;
        // The FPGA is held in reset for 1100 ms in all, through the link's clock.
        Sleep(100);
        Sleep(1000);
        return port_.ReleaseAndClose(preset, 500);
    });
}

bool TUSB::FPGA_LOAD_WAIT(uint32_t index) {
    bool failedBefore = false;
    // 61 attempts, about one a second, match the 0..60 progress bar: each failed attempt adds one
    // step, and success jumps to 60.
    for (int attempt = 0; attempt < 61; ++attempt) {
        uint64_t start = clock_.NowMs();
        uint8_t block[2] = {};
        uint8_t r = ReadBlockStart(index, block, 2);
        if (r == READ_DONE && HasSignature(block)) {
            StatusBarVal(60, true);
            return true;
        }
        // Only the first failure sets up the bar and message, so a unit that answers at once shows
        // nothing.
        if (!failedBefore) {
            failedBefore = true;
            StatusBarInit(0, 60, false);
            StatusMessage("Loading " + std::string(units_.DevInfo[index].Serial, strnlen(units_.DevInfo[index].Serial, 8)),
                          true);
        }
        uint64_t now = clock_.NowMs();
        // Only the rest of the second is slept: started at 1000 ms and now 1300 ms gives a 700 ms
        // sleep; a read longer than a second sleeps not at all.
        if (now < start + 1000) Sleep(static_cast<uint32_t>(start + 1000 - now));
        StatusBarInc(1, true);
    }
    return false;
}

}  // namespace vantrel
