// Multiviewer layouts in the unit's serial flash: reading one layout, writing one layout, writing all
// factory-default layouts (into a running unit or during a firmware update), and the panel's ROM
// programming step of a firmware update. No user interface toolkit: the link's status operations show
// progress.
//
// While the FPGA runs it owns the flash; the program asks for it by writing 1 to register byte 6 and
// waiting until byte 6 reads back with bit 0 set, and gives it back by writing 0. After layouts were
// written the FPGA is asked to reload them: byte 52 is written back with bit 1 set.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "link/unit_io.h"
#include "panels/multiviewer/sya_layout.h"
#include "panels/multiviewer/sya_layout_rom.h"

namespace vantrel {

// The layout a read last fetched (mode, window count, layout number); a new one matches no selection.
struct SyaLayoutSelection {
    int mode = -1;
    int windows = -1;
    int layout = -1;
    bool erased = false;  // every byte of the layout's records read 255: the unit stores no layout there
    bool Is(uint32_t m, uint32_t w, uint32_t l) const {
        return mode == int(m) && windows == int(w) && layout == int(l);
    }
};

constexpr uint32_t kSyaFlashHandshakeByte = 6;
constexpr uint32_t kSyaLayoutReloadByte = 52;
// How long a request for the flash may wait for the FPGA's grant, in clock time.
constexpr uint32_t kSyaFlashGrantTimeoutMs = 2000;

// Flash base of the layouts: 300000h on the RV-FOLD 3 (`juc`), A00000h on every other model.
inline uint32_t SYA_FlashBase(bool juc) {
    return juc ? kSyaLayoutBaseJuc : kSyaLayoutBase;
}

// Reads layout (mode, windows, layout) of unit `index` into the first `windows` records and remembers
// the selection in `last_read`. Without a listed unit nothing is read, the records stay as they were,
// the selection is still remembered and the result is true. False only when the FPGA did not grant the
// flash in time (records unchanged, selection not remembered).
bool SYA_ReadLayout(UnitIo& usb, uint32_t index, uint32_t mode, uint32_t windows, uint32_t layout,
                    uint32_t num_windows, std::span<SYA_LAYOUT_TYPE> records, SyaLayoutSelection& last_read,
                    bool status_update, bool juc);

// Writes one layout (its first `windows` records, with freshly computed scaler parameters): the one or
// two erase sectors it lies in are read, patched and rewritten. True without a listed unit (nothing
// written); false when the flash was not granted or a transfer failed.
bool SYA_WriteLayout(UnitIo& usb, uint32_t index, uint32_t mode, uint32_t windows, uint32_t layout,
                     uint32_t num_windows, std::span<const SYA_LAYOUT_TYPE> records, bool sd43, bool juc,
                     bool sector_4k, bool sector_256k);

// Builds the whole layout area from the factory defaults and writes it. `during_update`: the unit is
// open from USB_FLASH_PROGRAM with its flash erased, the image is page-programmed directly (no flash
// request, no reload). Otherwise the running unit is asked for its flash, the area's sectors are erased
// and programmed, the flash is given back and the FPGA reloads. False without a listed unit.
bool SYA_ProgramAllLayouts(UnitIo& usb, uint32_t index, bool during_update, uint32_t num_windows, bool sd43,
                           uint32_t gap, bool juc, bool sector_4k, bool sector_256k);

// Reads the whole layout area of a unit with `num_windows` windows (SYA_LayoutAreaSize bytes) into
// `area`, between the flash request and its release. False without a listed unit, when the flash was
// not granted or the read failed (`area` then holds nothing of meaning).
bool SYA_ReadLayoutArea(UnitIo& usb, uint32_t index, uint32_t num_windows, bool juc, std::vector<uint8_t>& area,
                        bool status_update);

// Rewrites the whole layout area while holding the flash: reads it, lets `patch` change the image and
// programs it back, then gives the flash back and has the FPGA reload. Nothing is programmed when the
// read fails or `patch` returns false. False without a listed unit, when the flash was not granted, the
// read failed, `patch` refused or the programming failed.
bool SYA_UpdateLayoutArea(UnitIo& usb, uint32_t index, uint32_t num_windows, bool juc, bool sector_4k,
                          bool sector_256k, const std::function<bool(std::span<uint8_t>)>& patch);

// The firmware update's ROM step for layout ROM sets 1..6: status "Programming Layouts " + serial,
// progress at 0, then all factory-default layouts of the set's window count into the open unit.
bool SYA_RomProgram(UnitIo& usb, uint32_t index, uint8_t rom_num, bool sd43, uint32_t gap);

}  // namespace vantrel
