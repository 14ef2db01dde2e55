// The records the bridge EEPROM is programmed with: the driver record of a unit's bridge chip (the
// device table's BridgeChipOfSerial tells which) filled with the unit's identity.
#pragma once

#include <cstdint>
#include <string_view>

#include "d2xx/ftd2xx.h"
#include "devices/devices.h"

namespace vantrel {

// A serial in the bridge: 8 characters and a zero. A description: 20 characters and a zero.
constexpr size_t kBridgeSerialBytes = 9;
constexpr size_t kBridgeDescriptionBytes = 21;

// "FT245R" or "FT240X".
const char* BridgeTypeName(BridgeChip type);
// The driver's device type of that chip (FT_DEVICE_232R, FT_DEVICE_X_SERIES).
FT_DEVICE BridgeDeviceType(BridgeChip type);
// Both records; only the one of `type` is filled, the other stays all zero. The FT245R record points at
// the four strings, which must outlive it.
struct BridgeRecords {
    FT_PROGRAM_DATA r{};
    FT_EEPROM_X_SERIES x{};
};

BridgeRecords FillBridgeRecords(BridgeChip type, uint16_t vendor_id, uint16_t product_id, char* manufacturer,
                                char* manufacturer_id, char* description, char* serial);

}  // namespace vantrel
