// The firmware side of a device row: the firmware record a unit of the row runs and the ROM set a
// firmware update writes. Every other fact about a code is in the device table (devices/devices.h).
#pragma once

#include <cstdint>

#include "devices/devices.h"
#include "firmware/catalogue.h"

namespace vantrel {

// The firmware record a unit of this row must run.
const FIRMWARE_TYPE& FirmwareOf(const DeviceRow& row);
// The ROM set of a row's firmware record (RomSetOwner tells whose it is).
uint8_t RomSetOf(const DeviceRow& row);

}  // namespace vantrel
