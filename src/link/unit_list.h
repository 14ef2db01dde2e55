// The units the link addresses by index, and what a scan of the bus finds. The link owns neither: the
// program's session holds the list the window shows (session/unit_session.h) and the scan the polling
// worker hands over; a command-line job or a test may hold a list of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vantrel {

// Characters of a custom name the bridge EEPROM's user area keeps (one byte each).
constexpr uint32_t kCustomNameLength = 16;
constexpr uint32_t kMaxDevices = 128;
constexpr uint32_t kRegisterBlockSize = 512;

// A unit's 512-byte FPGA register block.
using RegisterBlock = std::array<uint8_t, kRegisterBlockSize>;

// One attached unit.
struct USB_DEVICE_LIST_TYPE {
    char Serial[9] = {};       // bridge serial: 8 characters and a zero; first three = device code
    char Name[21] = {};        // bridge description: the model name
    char CustomName[kCustomNameLength + 1] = {};  // user's name from the bridge EEPROM user area
    int8_t Version = -1;       // interface generation 1, 2, 3 or 5; -1 = unsupported code
    bool QPI_PRESENT = false;  // four-line register and flash interface
    bool UpdateRequired = false;
    uint32_t UpdateUnitNum = 0;
};

// A unit's serial as text: up to its first zero, at most the 9 characters the slot holds.
inline std::string_view SerialView(const USB_DEVICE_LIST_TYPE& unit) {
    return {unit.Serial, strnlen(unit.Serial, sizeof unit.Serial)};
}

// The units an operation's `index` names: slot `index` of DevInfo, of which the first NumDevices are
// listed.
struct UnitList {
    std::vector<USB_DEVICE_LIST_TYPE> DevInfo = std::vector<USB_DEVICE_LIST_TYPE>(kMaxDevices);
    uint32_t NumDevices = 0;
};

// What a scan of the bus found (TUSB::USB_Find_Devices). The slots (`units`) are kept from scan to scan: a unit
// whose slot already holds its serial and model keeps its custom name without the bridge being opened
// again. Written by the scan; read by whoever the scan is handed over to, after the hand-over.
struct ScanResult {
    std::vector<USB_DEVICE_LIST_TYPE> units = std::vector<USB_DEVICE_LIST_TYPE>(kMaxDevices);
    // Slots counted: listed units, and in the factory configuration fresh bridge chips (whose slots are
    // left as they were: blank, or another unit's).
    std::atomic<uint32_t> count{0};
    // Units the system would not let this user open: listed by the driver, not held by another program,
    // yet every open fails, as when no device rule gives the user access. Tried again at every scan.
    std::vector<USB_DEVICE_LIST_TYPE> refused;
    // The list differs from what the last scan handed over (set by the scan, cleared by whoever shows
    // the list).
    std::atomic<bool> changed{false};
    // A custom name was written since the last scan: every slot's name is read again.
    std::atomic<bool> custom_name_written{false};
};

}  // namespace vantrel
