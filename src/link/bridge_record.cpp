#include "link/bridge_record.h"

namespace vantrel {

const char* BridgeTypeName(BridgeChip type) {
    return type == BridgeChip::FT240X ? "FT240X" : "FT245R";
}

FT_DEVICE BridgeDeviceType(BridgeChip type) {
    return type == BridgeChip::FT240X ? FT_DEVICE_X_SERIES : FT_DEVICE_232R;
}

BridgeRecords FillBridgeRecords(BridgeChip type, uint16_t vendor_id, uint16_t product_id, char* manufacturer,
                                char* manufacturer_id, char* description, char* serial) {
    BridgeRecords records;
    if (type == BridgeChip::FT245R) {
        FT_PROGRAM_DATA& r = records.r;
        r.Signature1 = 0x00000000;
        r.Signature2 = 0xFFFFFFFF;
        r.Version = 4;
        r.VendorId = vendor_id;
        r.ProductId = product_id;
        r.Manufacturer = manufacturer;
        r.ManufacturerId = manufacturer_id;
        r.Description = description;
        r.SerialNumber = serial;
        r.MaxPower = 0;
        r.PnP = 1;
        r.SelfPowered = 1;
        r.RemoteWakeup = 0;
        r.Rev4 = 1;
        r.SerNumEnable = 1;
        r.USBVersion = 0x0200;
        r.USBVersion5 = 0x0200;
        r.SerNumEnableR = 1;
        r.RIsD2XX = 1;
    } else {
        const bool bus_powered = IsBusPoweredSerial(serial ? std::string_view(serial) : std::string_view());
        FT_EEPROM_X_SERIES& x = records.x;
        x.common.deviceType = FT_DEVICE_X_SERIES;
        x.common.VendorId = vendor_id;
        x.common.ProductId = product_id;
        x.common.SerNumEnable = 1;
        x.common.MaxPower = bus_powered ? 500 : 0;
        x.common.SelfPowered = bus_powered ? 0 : 1;
        x.common.RemoteWakeup = 0;
        x.common.PullDownEnable = 0;
        x.ACDriveCurrent = 8;
        x.ADDriveCurrent = 8;
        x.Cbus5 = bus_powered ? FT_X_SERIES_CBUS_DRIVE_1 : FT_X_SERIES_CBUS_VBUS_SENSE;
    }
    return records;
}

}  // namespace vantrel
