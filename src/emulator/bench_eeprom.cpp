#include "emulator/bench_eeprom.h"

#include <cstring>

namespace vantrel::emu {

namespace {

// A string the record points at: present and not longer than the bridge stores.
bool TakeString(const char* text, const char* what, std::optional<std::string>& out, std::string& why) {
    if (!text) {
        why = std::string("no ") + what;
        return false;
    }
    size_t n = strnlen(text, kEepromStringMax + 1);
    if (n > kEepromStringMax) {
        why = std::string(what) + " longer than " + std::to_string(kEepromStringMax) + " characters";
        return false;
    }
    out = std::string(text, n);
    return true;
}

bool TakeStrings(const char* manufacturer, const char* manufacturer_id, const char* description,
                 const char* serial, EepromIdentity& id, std::string& why) {
    return TakeString(manufacturer, "manufacturer", id.manufacturer, why) &&
           TakeString(manufacturer_id, "manufacturer id", id.manufacturer_id, why) &&
           TakeString(description, "description", id.description, why) &&
           TakeString(serial, "serial number", id.serial, why);
}

}  // namespace

std::optional<EepromIdentity> DecodeProgramData(const FT_PROGRAM_DATA& record, std::string& why) {
    if (record.Signature1 != 0x00000000 || record.Signature2 != 0xFFFFFFFF) {
        why = "not a programming record (signatures)";
        return std::nullopt;
    }
    if (record.Version > 5) {
        why = "record version " + std::to_string(record.Version) + " unknown";
        return std::nullopt;
    }
    EepromIdentity id;
    id.vendor_id = record.VendorId;
    id.product_id = record.ProductId;
    if (!TakeStrings(record.Manufacturer, record.ManufacturerId, record.Description, record.SerialNumber, id,
                     why))
        return std::nullopt;
    return id;
}

std::optional<EepromIdentity> DecodeXSeriesRecord(const void* record, uint32_t size, const char* manufacturer,
                                                  const char* manufacturer_id, const char* description,
                                                  const char* serial, std::string& why) {
    if (!record || size != sizeof(FT_EEPROM_X_SERIES)) {
        why = "record of " + std::to_string(size) + " bytes, not " + std::to_string(sizeof(FT_EEPROM_X_SERIES));
        return std::nullopt;
    }
    FT_EEPROM_X_SERIES x;
    std::memcpy(&x, record, sizeof x);
    if (x.common.deviceType != FT_DEVICE_X_SERIES) {
        why = "record for device type " + std::to_string(x.common.deviceType);
        return std::nullopt;
    }
    EepromIdentity id;
    id.vendor_id = x.common.VendorId;
    id.product_id = x.common.ProductId;
    if (!TakeStrings(manufacturer, manufacturer_id, description, serial, id, why)) return std::nullopt;
    return id;
}

std::vector<uint8_t> StoredProgramData(const FT_PROGRAM_DATA& record) {
    FT_PROGRAM_DATA copy = record;
    copy.Manufacturer = copy.ManufacturerId = copy.Description = copy.SerialNumber = nullptr;
    std::vector<uint8_t> bytes(sizeof copy);
    std::memcpy(bytes.data(), &copy, sizeof copy);
    return bytes;
}

}  // namespace vantrel::emu
