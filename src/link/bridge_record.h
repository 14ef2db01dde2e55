// The records the bridge EEPROM is programmed with: which of the two bridge chips a serial's device code
// stands for, and the driver record of that chip filled with a unit's identity.
#pragma once

#include <cstdint>
#include <string_view>

#include "d2xx/ftd2xx.h"

namespace vantrel {

enum class BridgeType { FT245R, FT240X };

// A serial in the bridge: 8 characters and a zero. A description: 20 characters and a zero.
constexpr size_t kBridgeSerialBytes = 9;
constexpr size_t kBridgeDescriptionBytes = 21;

// FT240X for the device codes KJA to KJD, RHE, RHF, ZNE and YRB (the first three characters of
// `serial`); FT245R for every other code.
BridgeType BridgeTypeOfSerial(std::string_view serial);
// "FT245R" or "FT240X".
const char* BridgeTypeName(BridgeType type);
// The driver's device type of that chip (FT_DEVICE_232R, FT_DEVICE_X_SERIES).
FT_DEVICE BridgeDeviceType(BridgeType type);
// The KJ codes: bus powered at 500 mA with CBUS5 driven high; every other FT240X unit is self powered
// and senses VBUS on CBUS5.
bool IsBusPoweredCode(std::string_view serial);

// Both records; only the one of `type` is filled, the other stays all zero. The FT245R record points at
// the four strings, which must outlive it.
struct BridgeRecords {
    FT_PROGRAM_DATA r{};
    FT_EEPROM_X_SERIES x{};
};

BridgeRecords FillBridgeRecords(BridgeType type, uint16_t vendor_id, uint16_t product_id, char* manufacturer,
                                char* manufacturer_id, char* description, char* serial);

}  // namespace vantrel
