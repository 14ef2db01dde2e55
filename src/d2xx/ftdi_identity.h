// What the hardware driver library knows about the bridge chips it lists and opens, independent of the
// USB library underneath: the accepted vendor/product identities, what a chip's release number says
// about its type and buffers, how one attached chip becomes a device list node, and how an open request
// picks a chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d2xx/ftd2xx.h"

namespace vantrel::ftdi {

// A vendor/product pair the library enumerates. USB enumeration needs the pairs spelt out: there is
// no way to ask the bus for "every bridge chip".
struct Identity {
    uint16_t vendor;
    uint16_t product;
};

// Units of the family (0x2E9B/0x6000 and 0x6001) and bridge chips still carrying the chip maker's
// factory identity (0x0403/0x6001 for the FT245R, 0x0403/0x6015 for the FT-X series), which the
// factory numbering gives a unit identity.
extern const std::vector<Identity> kAcceptedIdentities;

bool IsAccepted(uint16_t vendor, uint16_t product);

// What the chip's release number (bcdDevice) tells about it.
struct ChipKind {
    FT_DEVICE type;
    // Largest write handed to the chip at once in synchronous bit-bang mode over a transport that does
    // not stream (ftdi_port.h). It does not exceed the chip's host-to-chip buffer, so a write always
    // completes even before the samples it produces have been read back (the chip stops clocking pin
    // bytes while its chip-to-host buffer is full).
    uint32_t pin_chunk;
};

// The driver interface's FT_DEVICE_UNKNOWN.
constexpr FT_DEVICE kDeviceUnknown = 3;

ChipKind KindOfRelease(uint16_t bcd_device);

// One attached chip of an accepted identity, as enumeration found it.
struct UsbDevice {
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t release = 0;  // bcdDevice
    uint8_t bus = 0;
    uint8_t address = 0;
    // False when the chip could not be opened to read its strings (no permission, or it vanished
    // while being read); serial and description are then empty and it cannot be opened by either.
    bool strings_read = false;
    std::string serial;
    std::string description;
};

// The location id reported for a chip: bus number in bits 8 and up, device address in bits 0 to 7.
DWORD LocationId(uint8_t bus, uint8_t address);

// Fills a device list node. `open_handle` is this process's handle on the chip, or nullptr. Serial and
// description are cut to fit their fields and always zero-terminated.
void FillNode(const UsbDevice& device, FT_HANDLE open_handle, FT_DEVICE_LIST_INFO_NODE& node);

// Lists chips in bus order and, within a bus, by address. Addresses grow as chips are plugged in, so a
// newly attached chip comes after those already listed and their positions stay the same.
void SortForListing(std::vector<UsbDevice>& devices);

// Whether `device` is the one an open request names: flag FT_OPEN_BY_SERIAL_NUMBER compares the
// serial, FT_OPEN_BY_DESCRIPTION the description, both exactly. Any other flag matches nothing.
bool MatchesOpenRequest(const UsbDevice& device, const char* text, DWORD flags);

}  // namespace vantrel::ftdi
