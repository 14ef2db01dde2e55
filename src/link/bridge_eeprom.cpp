#include "link/bridge_eeprom.h"

#include <cstring>
#include <string>

#include "devices/devices.h"
#include "link/bridge_record.h"

namespace vantrel {

namespace {

// Zero-terminated copy of at most `n` bytes of `text`.
template <size_t N>
void CopyText(char (&out)[N], const char* text, size_t n) {
    std::memset(out, 0, N);
    if (text) std::memcpy(out, text, strnlen(text, std::min(n, N - 1)));
}

const char* DeviceTypeName(FT_DEVICE type) {
    switch (type) {
        case FT_DEVICE_232R:
            return "FT245R";
        case FT_DEVICE_X_SERIES:
            return "FT240X";
        default:
            return "an unknown bridge chip";
    }
}

}  // namespace

bool BridgeEepromWriter::Program(const char* DeviceSerialNumber, uint16_t VendorId, uint16_t ProductId,
                                 const char* Description, const char* SerialNumber, bool Cycle,
                                 bool* EepromWritten) {
    if (EepromWritten) *EepromWritten = false;
    char serial[kBridgeSerialBytes];
    char description[kBridgeDescriptionBytes];
    CopyText(serial, SerialNumber, sizeof serial - 1);
    CopyText(description, Description, sizeof description - 1);
    char manufacturer[] = "KALVORINE DESIGN";
    char manufacturer_id[] = "KD";

    const BridgeChip type = BridgeChipOfSerial(serial);
    progress_.Message(BridgeTypeName(type), true);
    BridgeRecords records = FillBridgeRecords(type, VendorId, ProductId, manufacturer, manufacturer_id,
                                              description, serial);

    char present[17];
    CopyText(present, DeviceSerialNumber, 16);
    FT_HANDLE h = nullptr;
    if (lib_.FT_OpenEx(present, FT_OPEN_BY_SERIAL_NUMBER, &h) != FT_OK) return false;
    bool open = true;
    auto close = [&] {
        if (!open) return;
        open = false;
        try {
            lib_.FT_Close(h);
        } catch (const d2xx::LibraryError&) {
        }
    };
    auto fail = [&](const std::string& message) {
        close();
        progress_.status().ErrorMessage(message);
        return false;
    };
    try {
        // The record must be the one of the chip the unit carries: the other record would be taken
        // for something else entirely, or refused half way.
        FT_DEVICE fitted = 0;
        DWORD id = 0;
        char fitted_serial[16] = {};
        char fitted_description[64] = {};
        if (lib_.FT_GetDeviceInfo(h, &fitted, &id, fitted_serial, fitted_description, nullptr) != FT_OK)
            return fail("Failed 1");
        if (fitted != BridgeDeviceType(type)) {
            return fail(std::string(present) + " carries " + DeviceTypeName(fitted) + ", but a " +
                        serial + " needs an " + BridgeTypeName(type) + ": its EEPROM was not written");
        }

        FT_STATUS programmed =
            type == BridgeChip::FT245R
                ? lib_.FT_EE_Program(h, &records.r)
                : lib_.FT_EEPROM_Program(h, &records.x, sizeof records.x, manufacturer, manufacturer_id,
                                         description, serial);
        if (programmed != FT_OK) return fail("Failed 1");
        if (EepromWritten) *EepromWritten = true;

        UCHAR cleared[17] = {};
        if (lib_.FT_EE_UAWrite(h, cleared, sizeof cleared) != FT_OK) return fail("Failed 2");

        if (Cycle) {
            seen_devices_ = 0;
            if (lib_.FT_CyclePort(h) != FT_OK) return fail("Failed 3");
        }
    } catch (const d2xx::LibraryError&) {
        close();
        throw;
    }
    close();
    return true;
}

bool BridgeEepromWriter::Cycle(const char* DeviceSerialNumber) {
    char present[17];
    CopyText(present, DeviceSerialNumber, 16);
    FT_HANDLE h = nullptr;
    if (lib_.FT_OpenEx(present, FT_OPEN_BY_SERIAL_NUMBER, &h) != FT_OK) return false;
    bool cycled = false;
    try {
        cycled = lib_.FT_CyclePort(h) == FT_OK;
    } catch (const d2xx::LibraryError&) {
        lib_.FT_Close(h);
        throw;
    }
    seen_devices_ = 0;
    lib_.FT_Close(h);
    return cycled;
}

}  // namespace vantrel
