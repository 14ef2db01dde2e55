// Device link: construction, status operations, discovery and custom names.
#include "link/tusb.h"

#include "devices/devices.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

// Bytes of `text` up to its first zero, at most n.
std::string_view TextOf(const char* text, size_t n) { return std::string_view(text, strnlen(text, n)); }

// Factory identity of a fresh bridge chip, before numbering.
bool IsFreshBridge(uint32_t id) {
    uint16_t vid = id >> 16, pid = id & 0xFFFF;
    return vid == 0x0403 && (pid == 0x6001 || pid == 0x6015);
}

bool IsSupportedBridge(uint32_t id) {
    uint16_t vid = id >> 16, pid = id & 0xFFFF;
    return vid == 0x2E9B && (pid == 0x6000 || pid == 0x6001);
}

// Closes a handle opened for one EEPROM access, also when a missing driver function raises an error.
struct CloseOnExit {
    d2xx::Binding& lib;
    FT_HANDLE h;
    ~CloseOnExit() {
        try {
            lib.FT_Close(h);
        } catch (const d2xx::LibraryError&) {
        }
    }
};

}  // namespace

TUSB::TUSB(LinkStatus& status, Clock& clock, UnitList& units, std::shared_ptr<d2xx::SymbolSource> library)
    : status_(status), clock_(clock), units_(units) {
    UseLibrary(std::move(library));
}

TUSB::TUSB(LinkStatus& status, Clock& clock, std::shared_ptr<d2xx::SymbolSource> library)
    : status_(status), clock_(clock), own_units_(std::make_unique<UnitList>()), units_(*own_units_) {
    UseLibrary(std::move(library));
}

void TUSB::UseLibrary(std::shared_ptr<d2xx::SymbolSource> library) {
    if (library)
        lib_.Attach(std::move(library));
    else
        lib_.Load();
}

TUSB::~TUSB() { lib_.Unload(); }

// ---------------------------------------------------------------------------------------------------
// Status operations

void TUSB::StatusBarInit(float min, float max, bool update) { progress_.Init(min, max, update); }
void TUSB::StatusBarInc(float Step, bool update) { progress_.Inc(Step, update); }
void TUSB::StatusBarVal(float val, bool update) { progress_.Val(val, update); }
void TUSB::StatusBarOff(bool update) { progress_.Off(update); }
void TUSB::StatusOff() { progress_.Clear(); }
void TUSB::StatusMessage(const std::string& s, bool update) { progress_.Message(s, update); }

// ---------------------------------------------------------------------------------------------------
// Bridge EEPROM

bool TUSB::USB_Program_EEPROM(const char* DeviceSerialNumber, uint16_t VendorId, uint16_t ProductId,
                              const char* Description, const char* SerialNumber, bool Cycle,
                              bool* EepromWritten) {
    return eeprom_.Program(DeviceSerialNumber, VendorId, ProductId, Description, SerialNumber, Cycle,
                           EepromWritten);
}

bool TUSB::USB_Cycle(const char* DeviceSerialNumber) { return eeprom_.Cycle(DeviceSerialNumber); }

// ---------------------------------------------------------------------------------------------------
// Identity and discovery

void TUSB::USB_Examine_Serial(const char* Serial, int8_t& Version, bool& QPI) {
    const SerialInterface unit = InterfaceOfSerial(TextOf(Serial, 9));
    Version = unit.generation;
    QPI = unit.qpi;
}

bool TUSB::USB_Find_Devices(bool TestFeatures, ScanResult& scan) {
    DWORD driverCount = 0;
    if (lib_.FT_CreateDeviceInfoList(&driverCount) != FT_OK) {
        scan.count = 0;
        scan.changed = true;
        return false;
    }
    // After a port cycle of a reprogrammed unit no slot is trusted: every one is rewritten.
    uint32_t seen = prev_ftNumDevices.load();
    const bool rebuild = seen == 0;
    uint32_t count = 0;
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
    if (driverCount > 0) {
        nodes.resize(driverCount);
        DWORD n = driverCount;
        if (lib_.FT_GetDeviceInfoList(nodes.data(), &n) != FT_OK) {
            scan.count = 0;
            scan.changed = true;
            nodes.clear();
        } else {
            nodes.resize(std::min<DWORD>(n, driverCount));
        }
    }
    std::vector<USB_DEVICE_LIST_TYPE> refused;
    for (const FT_DEVICE_LIST_INFO_NODE& node : nodes) {
        if (count >= kMaxDevices) break;
        if (TestFeatures && IsFreshBridge(node.ID)) {
            if (FactoryNumbering) FactoryNumbering(*this, node, FactoryNumberingContext);
            ++count;
            scan.changed = true;
            continue;
        }
        if (!IsSupportedBridge(node.ID)) continue;
        USB_DEVICE_LIST_TYPE& slot = scan.units[count];
        std::string_view nodeSerial = TextOf(node.SerialNumber, 9);
        std::string_view nodeName = TextOf(node.Description, 21);
        int8_t version;
        bool qpi;
        char serialText[10] = {};
        std::memcpy(serialText, nodeSerial.data(), nodeSerial.size());
        USB_Examine_Serial(serialText, version, qpi);
        bool same = nodeSerial == TextOf(slot.Serial, 9) && nodeName == TextOf(slot.Name, 21) &&
                    !scan.custom_name_written && !rebuild;
        // A unit refused at the last scan is opened again: its custom name comes once it opens.
        const bool wasRefused = std::any_of(scan.refused.begin(), scan.refused.end(), [&](const USB_DEVICE_LIST_TYPE& r) {
            return TextOf(r.Serial, 9) == nodeSerial;
        });
        if (!same || wasRefused) {
            if (!same) {
                // Serial cut to 8 characters and description to 20: a longer one never equals its slot,
                // so such a unit is rewritten (and its custom name re-read) at every scan.
                std::memset(slot.Serial, 0, sizeof(slot.Serial));
                std::memcpy(slot.Serial, node.SerialNumber, std::min<size_t>(8, strnlen(node.SerialNumber, 16)));
                std::memset(slot.Name, 0, sizeof(slot.Name));
                std::memcpy(slot.Name, node.Description, std::min<size_t>(20, strnlen(node.Description, 64)));
                slot.Version = version;
                slot.QPI_PRESENT = qpi;
            }
            FT_STATUS openStatus = FT_OK;
            const bool named = USB_Read_CustomName(slot.Serial, slot.CustomName, &openStatus);
            if (openStatus == FT_DEVICE_NOT_OPENED && !(node.Flags & FT_FLAGS_OPENED)) {
                // Not open elsewhere, yet refused: the name in the slot is not this unit's to show.
                std::memset(slot.CustomName, 0, sizeof(slot.CustomName));
                if (version != -1) refused.push_back(slot);
            }
            if (!same || (wasRefused && named)) scan.changed = true;
        }
        if (version != -1) ++count;
    }
    scan.refused = std::move(refused);
    if (count != scan.count) {
        scan.count = count;
        scan.changed = true;
    }
    scan.custom_name_written = false;
    // A port cycle during this scan (factory numbering) keeps its 0 for the next one.
    prev_ftNumDevices.compare_exchange_strong(seen, static_cast<uint32_t>(nodes.size()));
    return true;
}

bool TUSB::USB_Read_CustomName(const char* pSerial, char* pCustomName, FT_STATUS* openStatus) {
    FT_HANDLE h = nullptr;
    char serial[17] = {};
    std::memcpy(serial, pSerial, strnlen(pSerial, 16));
    const FT_STATUS opened = lib_.FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &h);
    if (openStatus) *openStatus = opened;
    if (opened != FT_OK) return false;
    CloseOnExit closer{lib_, h};
    DWORD got = 0;
    FT_STATUS st = lib_.FT_EE_UARead(h, reinterpret_cast<UCHAR*>(pCustomName), 16, &got);
    pCustomName[16] = 0;
    return st == FT_OK && got == 16;
}

bool TUSB::USB_Write_CustomName(const char* pSerial, const char* pCustomName) {
    FT_HANDLE h = nullptr;
    char serial[17] = {};
    std::memcpy(serial, pSerial, strnlen(pSerial, 16));
    if (lib_.FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &h) != FT_OK) return false;
    CloseOnExit closer{lib_, h};
    UCHAR name[17];
    std::memcpy(name, pCustomName, 17);
    return lib_.FT_EE_UAWrite(h, name, 17) == FT_OK;
}

}  // namespace vantrel
