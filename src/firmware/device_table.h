// What the program and the bench derive from a device code, beside the catalogue: the family panel
// that shows the unit and the arguments it is handed, the unit's interface generation, its register
// bus and its USB bridge chip. One row per catalogue code, in catalogue order; the ROM set a firmware
// update writes comes from the catalogue record of the code and is handed to its family's owner.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "firmware/catalogue.h"

namespace vantrel {

// The family panel that shows a unit.
enum class PanelFamily : uint8_t { None, Converter, Multiviewer, Extended };

// The register bus behind the bridge: two-wire, or four-line with the flash's QPI extension.
enum class BusKind : uint8_t { TwoWire, FourLine };

// The USB bridge chip of the unit.
enum class BridgeChip : uint8_t { FT245R, FT240X };

// A multiviewer's place in its panel: window count, model number within that count, hardware revision.
struct MultiviewerModel {
    uint8_t windows = 0;
    uint8_t model = 0;
    uint8_t rev = 0;
    constexpr bool operator==(const MultiviewerModel&) const = default;
};

struct DeviceRow {
    const char* code;   // three-letter device code, as in DEVICE_CODE_TABLE
    PanelFamily family;
    int8_t generation;  // interface generation 1, 2, 3 or 5
    BusKind bus;
    BridgeChip chip;
    // Converter and extended converter: the variant number the panel is handed.
    uint8_t unit_version;
    // Multiviewer: the three numbers the panel is handed.
    MultiviewerModel mv;
};

extern const std::array<DeviceRow, kDeviceCodeCount> DEVICE_TABLE;

// The row of a three-letter code (a serial's first three characters; longer text is cut), or nullptr.
const DeviceRow* FindDevice(std::string_view code);
// Catalogue row of a device row (its position in both tables).
uint32_t CatalogueRowOf(const DeviceRow& row);
// The firmware record a unit of this row must run.
const FIRMWARE_TYPE& FirmwareOf(const DeviceRow& row);

// The unit handed to `family`'s panel with variant number `unit_version` (converter, extended), or
// nullptr when no code is handed that number.
const DeviceRow* FindVariantRow(PanelFamily family, uint8_t unit_version);
// The first multiviewer with this window count and model number (any revision: an A code), or
// nullptr. Where a single model has the window count (6, 9, 12) the model number is not examined.
const DeviceRow* FindMultiviewerModel(uint8_t windows, uint8_t model);

// ROM sets a firmware update writes (catalogue rom_num): 1 to 6 belong to the multiviewer panel,
// 7 and 8 to the extended converter panel, 0 (and anything else) to none.
PanelFamily RomSetOwner(uint8_t rom_num);
// The ROM set of a row's firmware record.
uint8_t RomSetOf(const DeviceRow& row);

}  // namespace vantrel
