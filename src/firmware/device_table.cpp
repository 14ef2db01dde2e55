#include "firmware/device_table.h"

#include <cstring>

namespace vantrel {

namespace {

using F = PanelFamily;
constexpr BusKind k2W = BusKind::TwoWire, k4L = BusKind::FourLine;
constexpr BridgeChip kR = BridgeChip::FT245R, kX = BridgeChip::FT240X;

constexpr DeviceRow Conv(const char* code, int8_t gen, BridgeChip chip, uint8_t uv) {
    return {code, F::Converter, gen, k2W, chip, uv, {}};
}
constexpr DeviceRow Ext(const char* code, int8_t gen, BusKind bus, BridgeChip chip, uint8_t uv) {
    return {code, F::Extended, gen, bus, chip, uv, {}};
}
constexpr DeviceRow Mv(const char* code, int8_t gen, uint8_t windows, uint8_t model, uint8_t rev) {
    return {code, F::Multiviewer, gen, k2W, kR, 0, {windows, model, rev}};
}

}  // namespace

const std::array<DeviceRow, kDeviceCodeCount> DEVICE_TABLE = {{
    Conv("RHA", 1, kR, 0),
    Conv("RHB", 1, kR, 1),
    Conv("RHC", 1, kR, 2),
    Ext("RHD", 1, k2W, kR, 5),
    Ext("RHE", 3, k2W, kX, 6),
    Ext("RHF", 5, k4L, kX, 7),
    Conv("ZNA", 1, kR, 6),
    Conv("ZNB", 1, kR, 7),
    Conv("ZNC", 1, kR, 8),
    Conv("ZNE", 3, kX, 9),
    Conv("KJA", 3, kX, 10),
    Conv("KJB", 3, kX, 11),
    Conv("KJC", 3, kX, 12),
    Conv("KJD", 3, kX, 13),
    Mv("JUC", 1, 4, 0, 0),
    Mv("JUD", 1, 4, 2, 0),
    Mv("GEA", 1, 4, 1, 0),
    Mv("GEB", 1, 4, 1, 1),
    Mv("SYA", 1, 6, 0, 0),
    Mv("SYB", 1, 6, 0, 1),
    Mv("TBA", 1, 12, 0, 0),
    Mv("TBB", 1, 12, 0, 1),
    Mv("HNA", 1, 16, 0, 0),
    Mv("HNB", 1, 16, 0, 1),
    Mv("EWA", 1, 16, 1, 0),
    Mv("EWB", 1, 16, 1, 1),
    Ext("YRA", 1, k2W, kR, 0),
    Ext("YRB", 5, k4L, kX, 1),
    Mv("UJA", 2, 9, 0, 0),
    Mv("UKA", 2, 4, 4, 0),
}};

const DeviceRow* FindDevice(std::string_view code) {
    if (code.size() < 3) return nullptr;
    code = code.substr(0, 3);
    for (const DeviceRow& row : DEVICE_TABLE) {
        if (code == row.code) return &row;
    }
    return nullptr;
}

uint32_t CatalogueRowOf(const DeviceRow& row) {
    return static_cast<uint32_t>(&row - DEVICE_TABLE.data());
}

const FIRMWARE_TYPE& FirmwareOf(const DeviceRow& row) {
    return FirmwareOfRow(CatalogueRowOf(row));
}

const DeviceRow* FindVariantRow(PanelFamily family, uint8_t unit_version) {
    if (family != PanelFamily::Converter && family != PanelFamily::Extended) return nullptr;
    for (const DeviceRow& row : DEVICE_TABLE) {
        if (row.family == family && row.unit_version == unit_version) return &row;
    }
    return nullptr;
}

const DeviceRow* FindMultiviewerModel(uint8_t windows, uint8_t model) {
    // The model number tells models apart only where several share the window count.
    const DeviceRow* first = nullptr;
    bool several = false;
    for (const DeviceRow& row : DEVICE_TABLE) {
        if (row.family != PanelFamily::Multiviewer || row.mv.windows != windows) continue;
        if (!first) first = &row;
        several = several || row.mv.model != first->mv.model;
    }
    if (!several) return first;
    for (const DeviceRow& row : DEVICE_TABLE) {
        if (row.family == PanelFamily::Multiviewer && row.mv.windows == windows && row.mv.model == model)
            return &row;
    }
    return nullptr;
}

PanelFamily RomSetOwner(uint8_t rom_num) {
    if (rom_num >= 1 && rom_num <= 6) return PanelFamily::Multiviewer;
    if (rom_num == 7 || rom_num == 8) return PanelFamily::Extended;
    return PanelFamily::None;
}

uint8_t RomSetOf(const DeviceRow& row) {
    return FirmwareOf(row).rom_num;
}

}  // namespace vantrel
