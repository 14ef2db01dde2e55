#include "panels/multiviewer/sya_layout_flash.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel {

namespace {

bool Listed(const UnitIo& usb, uint32_t index) {
    return usb.Units().NumDevices > 0 && index < usb.Units().NumDevices;
}

bool WriteByte(UnitIo& usb, uint32_t index, uint32_t address, uint8_t value) {
    return usb.FPGA_WRITE_BYTES(index, &value, address, 1);
}

// Asks the running FPGA for the flash and waits for its grant. The FPGA answers within a few register
// reads; a unit that never grants (or stops answering) ends the wait after kSyaFlashGrantTimeoutMs of
// clock time with the request withdrawn, so a layout operation can never hang the window.
bool RequestFlash(UnitIo& usb, uint32_t index) {
    if (!WriteByte(usb, index, kSyaFlashHandshakeByte, 1)) return false;
    const uint64_t start = usb.clock().NowMs();
    for (;;) {
        uint8_t b = 0;
        const uint8_t r = usb.FPGA_READ_BYTES(index, &b, kSyaFlashHandshakeByte, 1, false);
        if (r == READ_DONE && (b & 1) != 0) return true;
        if (r != READ_DONE || usb.clock().NowMs() - start >= kSyaFlashGrantTimeoutMs) break;
        usb.Sleep(1);
    }
    WriteByte(usb, index, kSyaFlashHandshakeByte, 0);
    return false;
}

bool ReleaseFlash(UnitIo& usb, uint32_t index) {
    return WriteByte(usb, index, kSyaFlashHandshakeByte, 0);
}

// Asks the FPGA to reload its layouts: byte 52 written back with bit 1 set, its other bits as read. A
// failed read writes nothing (writing back a guess would change the byte's other settings).
void RequestReload(UnitIo& usb, uint32_t index) {
    uint8_t b = 0;
    if (usb.FPGA_READ_BYTES(index, &b, kSyaLayoutReloadByte, 1, false) != READ_DONE) return;
    WriteByte(usb, index, kSyaLayoutReloadByte, uint8_t(b | 0x02));
}

struct EraseSector {
    uint32_t size;
    uint8_t command;
};

EraseSector SectorOf(bool sector_4k, bool sector_256k) {
    if (sector_4k) return {4096, 0xD7};
    if (sector_256k) return {262144, 0xD8};
    return {65536, 0xD8};
}

}  // namespace

bool SYA_ReadLayout(UnitIo& usb, uint32_t index, uint32_t mode, uint32_t windows, uint32_t layout,
                    uint32_t num_windows, std::span<SYA_LAYOUT_TYPE> records, SyaLayoutSelection& last_read,
                    bool status_update, bool juc) {
    if (windows > records.size()) windows = uint32_t(records.size());
    bool erased = false;
    if (Listed(usb, index)) {
        if (!RequestFlash(usb, index)) return false;
        std::vector<uint8_t> buffer(size_t(windows) * kSyaRecordSize, 0xFF);
        const uint32_t address = SYA_FlashBase(juc) + SYA_LayoutAddress(mode, windows, layout);
        const bool read =
            usb.FPGA_SF_READ(index, false, buffer.data(), address, uint32_t(buffer.size()), status_update);
        ReleaseFlash(usb, index);
        // A failed read leaves the buffer without meaning: the records keep what they held rather than
        // show (and later write back) a made-up layout.
        if (!read) return false;
        for (uint32_t k = 0; k < windows; ++k)
            records[k] = SYA_UnpackWindow(buffer, k * kSyaRecordSize, num_windows);
        erased = !buffer.empty() && std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xFF; });
    }
    last_read = {int(mode), int(windows), int(layout), erased};
    return true;
}

bool SYA_WriteLayout(UnitIo& usb, uint32_t index, uint32_t mode, uint32_t windows, uint32_t layout,
                     uint32_t num_windows, std::span<const SYA_LAYOUT_TYPE> records, bool sd43, bool juc,
                     bool sector_4k, bool sector_256k) {
    if (!Listed(usb, index)) return true;
    if (windows > records.size()) windows = uint32_t(records.size());
    SyaScaleFactors sf{};
    SYA_CalcScaleFactors(mode, windows, records, sf, num_windows, sd43);
    if (!RequestFlash(usb, index)) return false;

    const uint32_t s = SYA_FlashBase(juc) + SYA_LayoutAddress(mode, windows, layout);
    const uint32_t e = s + windows * kSyaRecordSize - 1;
    const EraseSector sector = SectorOf(sector_4k, sector_256k);
    const uint32_t region = s / sector.size * sector.size;
    const uint32_t length = (e / sector.size == s / sector.size) ? sector.size : 2 * sector.size;

    // The sectors also hold neighbouring layouts: they are erased only when they were read in full, so a
    // failed read can never wipe the other layouts of the region.
    std::vector<uint8_t> buffer(length, 0xFF);
    bool ok = usb.FPGA_SF_READ(index, false, buffer.data(), region, length, true);
    if (ok) {
        for (uint32_t k = 0; k < windows; ++k) {
            SYA_PackWindow(buffer, (s - region) + k * kSyaRecordSize, records[k], sf[k], num_windows);
        }
        ok = usb.FPGA_FAST_PROGRAM(index, false, true, sector.command, buffer.data(), region, length,
                                   sector.size);
    }
    ReleaseFlash(usb, index);
    RequestReload(usb, index);
    return ok;
}

bool SYA_ProgramAllLayouts(UnitIo& usb, uint32_t index, bool during_update, uint32_t num_windows, bool sd43,
                           uint32_t gap, bool juc, bool sector_4k, bool sector_256k) {
    if (!Listed(usb, index)) return false;
    if (!during_update && !RequestFlash(usb, index)) return false;
    const std::vector<uint8_t> image = SYA_BuildDefaultLayoutArea(num_windows, sd43, gap);
    const uint32_t base = SYA_FlashBase(juc);
    if (during_update) {
        // The unit is open from the firmware update and its flash erased: pages only.
        return usb.ProgramOpenUnitPages(index, base, image.data(), uint32_t(image.size()));
    }
    const EraseSector sector = SectorOf(sector_4k, sector_256k);
    bool result = usb.FPGA_FAST_PROGRAM(index, false, true, sector.command, image.data(), base,
                                        uint32_t(image.size()), sector.size);
    // A failed write leaves the flash with the FPGA's request still set: its layouts are incomplete.
    if (result) result = ReleaseFlash(usb, index);
    RequestReload(usb, index);
    return result;
}

bool SYA_ReadLayoutArea(UnitIo& usb, uint32_t index, uint32_t num_windows, bool juc, std::vector<uint8_t>& area,
                        bool status_update) {
    if (!Listed(usb, index)) return false;
    area.assign(SYA_LayoutAreaSize(num_windows), 0xFF);
    if (!RequestFlash(usb, index)) return false;
    const bool read =
        usb.FPGA_SF_READ(index, false, area.data(), SYA_FlashBase(juc), uint32_t(area.size()), status_update);
    const bool released = ReleaseFlash(usb, index);
    return read && released;
}

bool SYA_UpdateLayoutArea(UnitIo& usb, uint32_t index, uint32_t num_windows, bool juc, bool sector_4k,
                          bool sector_256k, const std::function<bool(std::span<uint8_t>)>& patch) {
    if (!Listed(usb, index)) return false;
    if (!RequestFlash(usb, index)) return false;
    const uint32_t base = SYA_FlashBase(juc);
    std::vector<uint8_t> area(SYA_LayoutAreaSize(num_windows), 0xFF);
    // The area is erased only when it was read in full: the layouts the patch keeps must be the unit's.
    bool ok = usb.FPGA_SF_READ(index, false, area.data(), base, uint32_t(area.size()), true) && patch(area);
    const bool written = ok;
    if (ok) {
        const EraseSector sector = SectorOf(sector_4k, sector_256k);
        ok = usb.FPGA_FAST_PROGRAM(index, false, true, sector.command, area.data(), base,
                                   uint32_t(area.size()), sector.size);
    }
    ReleaseFlash(usb, index);
    if (written) RequestReload(usb, index);
    return ok;
}

bool SYA_RomProgram(UnitIo& usb, uint32_t index, uint8_t rom_num, bool sd43, uint32_t gap) {
    if (!Listed(usb, index)) return false;
    const char* serial = usb.Units().DevInfo[index].Serial;
    usb.StatusMessage("Programming Layouts " + std::string(serial, strnlen(serial, 9)), true);
    usb.StatusBarVal(0, true);
    const SyaRomSet set = SYA_RomSet(rom_num);
    return SYA_ProgramAllLayouts(usb, index, true, set.windows, sd43, gap,
                                 set.flash_base == kSyaLayoutBaseJuc, false, false);
}

}  // namespace vantrel
