// Everything the program knows about a device code, one row per code and each fact once: the model
// name and serial numbering of a new unit, the firmware record it runs, the family panel that shows it
// and what that panel is handed, its interface generation, register bus and USB bridge chip, how the
// bridge is powered, and a multiviewer's place in its panel with the erase-sector size of its flash.
//
// The ground floor: no other part of the program is needed here, and every other part reads its facts
// about a code from this table.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel {

// The family panel that shows a unit.
enum class PanelFamily : uint8_t { None, Converter, Multiviewer, Extended };

// The register bus behind the bridge: two-wire, or four-line with the flash's QPI extension.
enum class BusKind : uint8_t { TwoWire, FourLine };

// The USB bridge chip of the unit.
enum class BridgeChip : uint8_t { FT245R, FT240X };

// The erase-sector size of a multiviewer's serial flash (None for the other families).
enum class FlashSector : uint8_t { None, k4K, k64K, k256K };

// A multiviewer's place in its panel: window count, model number within that count, hardware revision.
struct MultiviewerModel {
    uint8_t windows = 0;
    uint8_t model = 0;
    uint8_t rev = 0;
    constexpr bool operator==(const MultiviewerModel&) const = default;
};

struct DeviceRow {
    const char* code;        // three-letter device code: the first characters of a unit's serial
    const char* model_name;  // model name written into a new unit's bridge description
    uint8_t serial_radix;    // 10, 16 or 33 symbols of "0123456789ABCDEFGHJKMNPQRSTUVWXYZ"
    bool has_mcu;            // a firmware update also programs the unit's MCU
    bool binary_image;       // the FPGA build output is a binary file rather than Intel HEX
    uint32_t fw_index;       // record in the firmware table (firmware/catalogue.h)
    PanelFamily family;
    int8_t generation;  // interface generation 1, 2, 3 or 5
    BusKind bus;
    BridgeChip chip;
    bool bus_powered;  // FT240X only: bus powered at 500 mA with CBUS5 driven high, else self powered
    // Converter and extended converter: the variant number the panel is handed.
    uint8_t unit_version;
    // Multiviewer: the three numbers the panel is handed, and the flash's erase sector.
    MultiviewerModel mv;
    FlashSector sector;
};

constexpr size_t kDeviceCodeCount = 30;

namespace device_rows {

using F = PanelFamily;
constexpr BusKind k2W = BusKind::TwoWire, k4L = BusKind::FourLine;
constexpr BridgeChip kR = BridgeChip::FT245R, kX = BridgeChip::FT240X;
constexpr FlashSector k4K = FlashSector::k4K, k64K = FlashSector::k64K, k256K = FlashSector::k256K;

// Identity and firmware: code, model name, serial radix, MCU, binary build output, firmware record.
struct Id {
    const char* code;
    const char* model_name;
    uint8_t radix;
    bool mcu;
    bool binary;
    uint32_t fw;
};

constexpr DeviceRow Conv(Id id, int8_t gen, BridgeChip chip, bool bus_powered, uint8_t uv) {
    return {id.code, id.model_name, id.radix, id.mcu, id.binary, id.fw, F::Converter, gen, k2W, chip,
            bus_powered, uv, {}, FlashSector::None};
}
constexpr DeviceRow Ext(Id id, int8_t gen, BusKind bus, BridgeChip chip, uint8_t uv) {
    return {id.code, id.model_name, id.radix, id.mcu, id.binary, id.fw, F::Extended, gen, bus, chip, false,
            uv, {}, FlashSector::None};
}
constexpr DeviceRow Mv(Id id, int8_t gen, uint8_t windows, uint8_t model, uint8_t rev, FlashSector sector) {
    return {id.code, id.model_name, id.radix, id.mcu, id.binary, id.fw, F::Multiviewer, gen, k2W, kR, false,
            0, {windows, model, rev}, sector};
}

}  // namespace device_rows

// In catalogue order: a code's position is its catalogue row (the unit number FPGA_FIND_VERSION
// reports, and the converter's variant number).
inline constexpr std::array<DeviceRow, kDeviceCodeCount> DEVICE_TABLE = [] {
    using namespace device_rows;
    constexpr bool BP = true;  // bus powered
    return std::array<DeviceRow, kDeviceCodeCount>{{
        Conv({"RHA", "RV-PQ", 10, false, false, 0}, 1, kR, false, 0),
        Conv({"RHB", "RV-PQ", 10, false, false, 1}, 1, kR, false, 1),
        Conv({"RHC", "RV-PQ", 10, false, false, 1}, 1, kR, false, 2),
        Ext({"RHD", "RV-PQ", 10, false, false, 2}, 1, k2W, kR, 5),
        Ext({"RHE", "RV-PQ", 16, false, false, 2}, 3, k2W, kX, 6),
        Ext({"RHF", "RW-PQ", 16, false, false, 3}, 5, k4L, kX, 7),
        Conv({"ZNA", "RV-TWINE", 10, false, false, 4}, 1, kR, false, 6),
        Conv({"ZNB", "RV-TWINE 2", 10, false, false, 5}, 1, kR, false, 7),
        Conv({"ZNC", "RV-TWINE 2", 10, false, false, 5}, 1, kR, false, 8),
        Conv({"ZNE", "RV-TWINE 2", 16, false, false, 6}, 3, kX, false, 9),
        Conv({"KJA", "RV-KJ", 33, false, false, 7}, 3, kX, BP, 10),
        Conv({"KJB", "RV-KJ", 33, false, false, 8}, 3, kX, BP, 11),
        Conv({"KJC", "RV-KJ", 16, false, false, 8}, 3, kX, BP, 12),
        Conv({"KJD", "RV-KJ", 16, false, false, 9}, 3, kX, BP, 13),
        Mv({"JUC", "RV-FOLD 3", 10, false, false, 10}, 1, 4, 0, 0, k64K),
        Mv({"JUD", "VGRD-FOLD", 10, false, false, 11}, 1, 4, 2, 0, k4K),
        Mv({"GEA", "VGRD-4W", 10, false, false, 12}, 1, 4, 1, 0, k256K),
        Mv({"GEB", "VGRD-4W", 10, false, false, 12}, 1, 4, 1, 1, k4K),
        Mv({"SYA", "VGRD-6W", 10, false, false, 13}, 1, 6, 0, 0, k64K),
        Mv({"SYB", "VGRD-6W", 10, false, false, 13}, 1, 6, 0, 1, k4K),
        Mv({"TBA", "VGRD-12W", 10, false, false, 14}, 1, 12, 0, 0, k64K),
        Mv({"TBB", "VGRD-12W", 10, false, false, 14}, 1, 12, 0, 1, k4K),
        Mv({"HNA", "VGRD-16W", 10, false, false, 15}, 1, 16, 0, 0, k64K),
        Mv({"HNB", "VGRD-16W", 10, false, false, 15}, 1, 16, 0, 1, k4K),
        Mv({"EWA", "VGRD-16WL", 10, false, false, 16}, 1, 16, 1, 0, k64K),
        Mv({"EWB", "VGRD-16WL", 10, false, false, 16}, 1, 16, 1, 1, k4K),
        Ext({"YRA", "12G-TWINE", 10, false, true, 17}, 1, k2W, kR, 0),
        Ext({"YRB", "12G-TWINE", 16, false, false, 18}, 5, k4L, kX, 1),
        Mv({"UJA", "ZB-VGRD-9W", 10, true, false, 19}, 2, 9, 0, 0, k4K),
        Mv({"UKA", "ZB-VGRD-FOLD", 10, true, false, 20}, 2, 4, 4, 0, k4K),
    }};
}();

// The row of a three-letter code (a serial's first three characters; longer text is cut), or nullptr.
constexpr const DeviceRow* FindDevice(std::string_view code) {
    if (code.size() < 3) return nullptr;
    code = code.substr(0, 3);
    for (const DeviceRow& row : DEVICE_TABLE)
        if (code == row.code) return &row;
    return nullptr;
}

// The row of exactly this code (no longer text), or nullptr.
constexpr const DeviceRow* FindExactCode(std::string_view code) {
    return code.size() == 3 ? FindDevice(code) : nullptr;
}

// Position of a row in the table: its catalogue row.
constexpr uint32_t CatalogueRowOf(const DeviceRow& row) {
    return static_cast<uint32_t>(&row - DEVICE_TABLE.data());
}

// The interface of a unit as its serial tells it: generation (-1: a code or serial the program does
// not drive) and whether its register bus and flash are four-line (QPI).
struct SerialInterface {
    int8_t generation = -1;
    bool qpi = false;
};
SerialInterface InterfaceOfSerial(std::string_view serial);

// The bridge chip a serial's device code stands for: FT245R for a code not in the table.
BridgeChip BridgeChipOfSerial(std::string_view serial);
// Whether a serial's device code is a bus-powered unit (FT240X record: 500 mA, CBUS5 driven high).
bool IsBusPoweredSerial(std::string_view serial);

// The unit handed to `family`'s panel with variant number `unit_version` (converter, extended), or
// nullptr when no code is handed that number.
const DeviceRow* FindVariantRow(PanelFamily family, uint8_t unit_version);

// Whether the model number tells multiviewers with this window count apart (several models share the
// count: 4 and 16 windows); where a single model has the count it is not examined.
// (No pointers here: the compiler's null-pointer checks under the undefined-behaviour sanitizer keep a
// pointer comparison out of constant expressions.)
constexpr bool ModelNumberExamined(uint8_t windows) {
    bool seen = false;
    uint8_t first_model = 0;
    for (const DeviceRow& row : DEVICE_TABLE) {
        if (row.family != PanelFamily::Multiviewer || row.mv.windows != windows) continue;
        if (!seen) {
            seen = true;
            first_model = row.mv.model;
        }
        if (row.mv.model != first_model) return true;
    }
    return false;
}

// The row of a code named in the program's own tables, as a copy, at compile time: an unknown code stops
// the build.
consteval DeviceRow RowOfCode(std::string_view code) {
    for (const DeviceRow& row : DEVICE_TABLE)
        if (code == row.code) return row;
    throw "not a device code of the table";
}
// The first multiviewer with this window count and model number (any revision: an A code), or
// nullptr. Where a single model has the window count (6, 9, 12) the model number is not examined.
const DeviceRow* FindMultiviewerModel(uint8_t windows, uint8_t model);
// The multiviewer of the same model as `model_row` in hardware revision `rev`, or nullptr when the model
// has no such revision.
const DeviceRow* FindMultiviewerRevision(const DeviceRow& model_row, uint8_t rev);

// ROM sets a firmware update writes (firmware record's rom_num): 1 to 6 are the multiviewer's layout
// sets, 7 and 8 the extended converter's ROM images; 0 (and anything else) none.
PanelFamily RomSetOwner(uint8_t rom_num);
constexpr bool IsLayoutRomSet(uint8_t rom_num) {
    return rom_num >= 1 && rom_num <= 6;
}

}  // namespace vantrel
