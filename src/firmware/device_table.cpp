#include "firmware/device_table.h"

namespace vantrel {

const FIRMWARE_TYPE& FirmwareOf(const DeviceRow& row) {
    return FirmwareOfRow(CatalogueRowOf(row));
}

uint8_t RomSetOf(const DeviceRow& row) {
    return FirmwareOf(row).rom_num;
}

}  // namespace vantrel
