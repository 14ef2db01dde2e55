#include "devices/devices.h"

namespace vantrel {

namespace {

// Serials the program must not drive although their code is known: one early unit.
constexpr std::string_view kRefusedSerials[] = {"ZNA01001"};

}  // namespace

SerialInterface InterfaceOfSerial(std::string_view serial) {
    serial = serial.substr(0, std::min<size_t>(serial.find('\0'), 9));
    const DeviceRow* row = FindDevice(serial);
    if (!row) return {};
    for (std::string_view refused : kRefusedSerials)
        if (serial == refused) return {};
    return {row->generation, row->bus == BusKind::FourLine};
}

BridgeChip BridgeChipOfSerial(std::string_view serial) {
    const DeviceRow* row = FindDevice(serial);
    return row ? row->chip : BridgeChip::FT245R;
}

bool IsBusPoweredSerial(std::string_view serial) {
    const DeviceRow* row = FindDevice(serial);
    return row && row->bus_powered;
}

const DeviceRow* FindVariantRow(PanelFamily family, uint8_t unit_version) {
    if (family != PanelFamily::Converter && family != PanelFamily::Extended) return nullptr;
    for (const DeviceRow& row : DEVICE_TABLE) {
        if (row.family == family && row.unit_version == unit_version) return &row;
    }
    return nullptr;
}

const DeviceRow* FindMultiviewerModel(uint8_t windows, uint8_t model) {
    const bool examined = ModelNumberExamined(windows);
    for (const DeviceRow& row : DEVICE_TABLE) {
        if (row.family == PanelFamily::Multiviewer && row.mv.windows == windows &&
            (!examined || row.mv.model == model))
            return &row;
    }
    return nullptr;
}

const DeviceRow* FindMultiviewerRevision(const DeviceRow& model_row, uint8_t rev) {
    if (model_row.family != PanelFamily::Multiviewer) return nullptr;
    for (const DeviceRow& row : DEVICE_TABLE) {
        if (row.family == PanelFamily::Multiviewer && row.mv.windows == model_row.mv.windows &&
            row.mv.model == model_row.mv.model && row.mv.rev == rev)
            return &row;
    }
    return nullptr;
}

PanelFamily RomSetOwner(uint8_t rom_num) {
    if (IsLayoutRomSet(rom_num)) return PanelFamily::Multiviewer;
    if (rom_num == 7 || rom_num == 8) return PanelFamily::Extended;
    return PanelFamily::None;
}

}  // namespace vantrel
