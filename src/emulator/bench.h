// The emulated device bench: virtual USB bridges in synchronous bit-bang mode, each with a board
// behind it, answering the driver functions the program calls.
//
// A Bench holds devices in the driver's enumeration order. Each Device is a bridge (identity, open
// state, bit mode, queues, EEPROM user area) with a PinBus carrying the board's parts: the FPGA with
// its register bus, the serial flash it boots from and, on the models that have one, the MCU (see
// emulator/parts/board.h). The driver functions are members of Bench under the driver's own names;
// InProcessLibrary (in_process.h) hands them out as plain function pointers, and the bench shared
// library exports them.
//
// Units of the catalogue come as they are in the field: a serial flash of their firmware record's size
// holding the image of the firmware they run, the FPGA configured from it at power-up (and again at
// every reset release: an erased or half-written flash leaves it silent), the MCU on the models that
// have one, and a bridge that clocks its pins at 1,000,000 bytes a second, so the flash's and the MCU's
// busy times pass in clock time as the link waits for them. DeviceConfig switches each of these.
//
// Bridge model:
//  - Enumeration lists the present devices. FT_CyclePort makes the device vanish at once (its handle
//    becomes invalid) and reappear after its re-enumeration time of clock time. Identity changes made
//    through the EEPROM take effect when the device enumerates again (port cycle or replug).
//  - EEPROM: an FT245R takes FT_EE_Program with an FT_PROGRAM_DATA record, an FT240X takes
//    FT_EEPROM_Program with an FT_EEPROM_X_SERIES record; each refuses the other chip's record and a
//    malformed one (FT_INVALID_PARAMETER, nothing changed). The user area is separate and keeps its
//    bytes until FT_EE_UAWrite.
//  - A device opens once at a time (FT_OpenEx by serial or by description).
//  - Bit mode 0 (reset): the bridge drives no pin; bytes written stay in the transmit queue, since
//    nothing on the board reads the FIFO, until purged. Bit mode 4 (synchronous bit-bang): each byte
//    drives the pins in the direction mask and queues one sample of all eight pins, taken just before
//    the byte is driven (see pin_bus.h). Other modes are not modelled and are refused.
//  - Written bytes are clocked onto the pins at once, or at a configurable rate of clock time
//    (pin_bytes_per_second), in which case FT_GetStatus shows them draining from the transmit queue.
//  - FT_Read takes what is queued. When fewer samples are queued than asked for, it waits on the clock
//    up to the read timeout for samples still being clocked out; with a read timeout of 0 it returns
//    what there is (FT_OK) and counts a short read in the statistics: a real driver would wait there.
//  - Every function on a handle that is not open answers FT_INVALID_HANDLE.
//
// Thread safety: every member locks the bench's mutex, so the link's worker thread, the UI thread and
// a test inspecting devices may call in at any time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "d2xx/ftd2xx.h"
#include "emulator/bench_faults.h"
#include "emulator/bench_state.h"
#include "emulator/fpga.h"
#include "emulator/pin_bus.h"
#include "emulator/registers.h"
#include "link/clock.h"

namespace vantrel::emu {

// The USB bridge chip a unit carries (the device table's chips).
using ChipType = BridgeChip;

class SerialFlash;
class AvrMcu;
class FlashConfiguration;

// The board parts beyond the FPGA (emulator/parts/board.h builds them).
struct BoardParts {
    std::shared_ptr<SerialFlash> flash;
    std::shared_ptr<AvrMcu> mcu;
    std::shared_ptr<FlashConfiguration> boot;  // the FPGA's configuration from the flash
};

// Pin bytes a second of a unit with board parts.
constexpr uint32_t kDefaultPinRate = 1000000;

// Runs of bytes by start address.
using FlashBytes = std::map<uint32_t, std::vector<uint8_t>>;

struct DeviceConfig {
    std::string serial;                      // bridge serial number as enumerated
    std::optional<std::string> description;  // default: the code's model name from the catalogue
    uint16_t vendor_id = 0x2E9B;
    uint16_t product_id = 0x6000;
    std::optional<ChipType> chip;   // default: the device table's chip of the code (FT245R if none);
                                    // a fresh chip (vendor 0x0403) by its product: 0x6015 FT240X,
                                    // 0x6001 FT245R
    std::optional<BusVariant> bus;  // default: four-line for YRB/RHF, two-wire for other catalogue
                                    // codes, none (a bare bridge) for anything else
    std::optional<Family> family;   // default: from the code
    std::string custom_name;        // first bytes of the EEPROM user area (at most 16 used)
    uint32_t user_area_size = 64;
    // The version the unit runs: on a unit with a flash, the version of the image in its flash (which
    // the FPGA boots from); without a flash, a fixed configuration. Default: the catalogue's latest for
    // the code, else 1.0.
    std::optional<FirmwareVersion> firmware;
    std::vector<uint8_t> registers;  // register contents from address 0 (bytes 0..5 are replaced
                                     // by the signature and version); also the default block
    std::optional<std::vector<uint8_t>> default_block;  // what "load defaults" restores, if different
    uint32_t fpga_load_ms = 2000;                       // time from reset release to the first answer
    bool fpga_running = true;          // configured at power-up, or still loading from time 0
    uint32_t reenumeration_ms = 1500;  // port cycle: time until the device is back
    // Pin bytes clocked a second; 0: at once. Default: kDefaultPinRate on a unit with a flash or an
    // MCU (their busy times must pass while the link waits), else 0.
    std::optional<uint32_t> pin_bytes_per_second;
    std::optional<uint8_t> pull_ups;  // default: all pins high, except D7 low on two-wire boards

    // --- board parts ---
    // A serial flash of the firmware record's size. Default: every catalogue code with a register bus.
    // (A code outside the catalogue has no image to hold: a flash given to it starts erased.)
    std::optional<bool> flash;
    // The flash starts erased instead of holding the image of `firmware`: the FPGA never configures.
    bool blank_flash = false;
    std::optional<uint32_t> chip_erase_ms;  // default: the flash part's own (8 s)
    // Bytes the flash holds at the start beyond the firmware image, by address (a multiviewer's
    // factory layouts, say); laid over the image, within the flash.
    FlashBytes flash_bytes;
    // The MCU. Default: the codes whose catalogue row has one (UJA, UKA), when they have a register bus.
    std::optional<bool> mcu;
    // Low and high fuse. Default: AFh 11h, as a unit in the field has them.
    std::optional<std::array<uint8_t, 2>> mcu_fuses;

    // The system refuses this user access to the unit (no device rule, not in the group that may use
    // it): it enumerates like any other, but every open fails with FT_DEVICE_NOT_OPENED while the
    // unit's list entry shows it as not open elsewhere.
    bool access_denied = false;
};

struct DeviceStats {
    std::map<std::string, uint64_t> calls;  // driver calls on this device, by function name
    uint64_t write_calls = 0;               // FT_Write calls
    uint64_t bytes_written = 0;             // bytes accepted by FT_Write
    uint64_t pin_bytes = 0;                 // bytes clocked onto the pins in bit-bang mode
    uint64_t samples_queued = 0;
    uint64_t read_calls = 0;
    uint64_t samples_read = 0;  // bytes returned by FT_Read
    uint64_t short_reads = 0;   // FT_Read returned fewer bytes than asked for
    uint64_t opens = 0;
    uint64_t port_cycles = 0;
};

struct BridgeState {
    bool present = false;
    bool open = false;
    uint8_t bit_mode = 0;
    uint8_t direction_mask = 0;
    uint8_t output_latch = 0;
    uint32_t baud_rate = 9600;
    uint8_t latency_ms = 16;
    uint32_t in_transfer_size = 4096;
    uint32_t out_transfer_size = 4096;
    uint32_t read_timeout_ms = 0;
    uint32_t write_timeout_ms = 0;
    uint16_t flow_control = 0;
    size_t rx_queue = 0;
    size_t tx_queue = 0;
};

// What FT_EEPROM_Program / FT_EE_Program were last given.
struct EepromImage {
    std::string function;         // "FT_EEPROM_Program" or "FT_EE_Program"
    // The record bytes as passed: an FT_EEPROM_X_SERIES, or an FT_PROGRAM_DATA with its string pointers
    // cleared (emulator/bench_eeprom.h).
    std::vector<uint8_t> record;
    std::string manufacturer, manufacturer_id, description, serial;
};

// Identity taken from an EEPROM record by a decoder that knows its layout.
struct EepromIdentity {
    std::optional<uint16_t> vendor_id, product_id;
    std::optional<std::string> manufacturer, manufacturer_id, description, serial;
};

class Bench;

class Device {
  public:
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // --- identity (as enumerated now) ---
    std::string Serial() const;
    std::string Description() const;
    uint16_t VendorId() const;
    uint16_t ProductId() const;
    ChipType Chip() const;
    // The identity the device will enumerate with next (after an EEPROM program).
    std::string PendingSerial() const;
    std::string PendingDescription() const;
    // The serial the device was created with (its key for saved state).
    const std::string& Key() const { return key_; }

    // --- EEPROM user area and custom name ---
    std::vector<uint8_t> UserArea() const;
    void SetUserArea(const std::vector<uint8_t>& bytes);
    std::string CustomName() const;  // user area bytes up to the first zero, at most 16
    void SetCustomName(const std::string& name);
    std::optional<EepromImage> LastEepromProgram() const;
    // Why the last EEPROM record was refused (empty once one was taken).
    std::string LastEepromRefusal() const;

    // --- registers (stored values, no side effects) ---
    uint8_t Register(uint32_t address) const;
    void SetRegister(uint32_t address, uint8_t value);
    std::vector<uint8_t> Registers(uint32_t address, uint32_t count) const;
    void SetRegisters(uint32_t address, const std::vector<uint8_t>& values);
    std::vector<uint8_t> Block() const;  // bytes 0..511
    void SetDefaultBlock(const std::vector<uint8_t>& block);
    void SetWriteOnly(uint32_t address, uint8_t read_value);
    std::vector<std::pair<uint32_t, uint8_t>> WriteOnlyLog() const;
    uint64_t LayoutReloads() const;
    uint64_t DefaultLoads() const;
    void SetFlashGrantDelayMs(uint32_t ms);
    bool FlashGranted() const;

    // --- FPGA ---
    FpgaState FpgaStatus() const;
    BusVariant Bus() const;
    Family family() const;
    // The unit gets firmware `v`, taking effect at the next configuration load: a unit that boots from
    // its flash gets the image of `v` in it (a change of its content, saved with its state); throws
    // std::logic_error when its code has no firmware record to build that image from.
    void SetFirmwareVersion(FirmwareVersion v);
    void SetConfigurationSource(std::shared_ptr<ConfigurationSource> source);
    void SetFpgaLoadMs(uint32_t ms);
    // The FPGA object itself (for further board parts that need to know its state). Not locked: use
    // only under Bench::mutex() or while no driver call runs.
    emu::Fpga* FpgaPart() { return fpga_.get(); }

    // --- board parts beyond the FPGA ---
    // The serial flash, the MCU and the FPGA's boot from the flash (each null when the unit has none).
    BoardParts Parts() const;
    // Replaces the board parts: the previous flash and MCU leave the pins, the new ones join them, and
    // the FPGA boots from `parts.boot` from its next configuration load on (from its fixed
    // configuration when there is none). Its present configuration stays. (AttachBoardParts in
    // emulator/parts/board.h builds the parts.)
    void SetParts(const BoardParts& parts);
    // Further parts on the pins (a logic probe, a test's own part).
    void Attach(std::shared_ptr<PinComponent> part);
    uint8_t PinLevels() const;
    uint32_t PinBytesPerSecond() const;

    // --- presence ---
    bool Present() const;
    bool IsOpen() const;
    void Unplug();  // vanishes from enumeration; an open handle becomes invalid
    void Replug();  // enumerates again (with any pending identity)
    void SetReenumerationMs(uint32_t ms);
    void SetPinBytesPerSecond(uint32_t rate);
    // Whether the system refuses this user access to the unit (DeviceConfig::access_denied).
    void SetAccessDenied(bool denied);

    // --- faults (emulator/bench_faults.h) ---
    // Calls of `function` (a driver function name such as "FT_OpenEx") on this device fail with `status`.
    void FailCalls(const std::string& function, FaultPlan plan = {}, FT_STATUS status = FT_IO_ERROR);
    // FT_Write accepts one byte less than asked (and reports it) for the matching calls.
    void ShortWrites(FaultPlan plan = {});
    // The transmit queue never empties: written bytes are not clocked out and FT_GetStatus always
    // reports at least one byte waiting, also after a purge.
    void StickTxQueue(bool stuck = true);
    // The device is unplugged during its nth FT_Write from now (1 = the next one); that write fails.
    void UnplugAtWrite(uint32_t nth);
    // FT_GetDeviceInfo reports this serial: another unit answers under this device's slot.
    void AnswerAsSerial(const std::string& other_serial);
    void ClearFaults();

    // --- statistics and capture ---
    DeviceStats Stats() const;
    void ResetStats();
    BridgeState Bridge() const;
    // Every byte clocked onto the pins in bit-bang mode, in order (one per sample).
    std::vector<uint8_t> Capture() const;
    void ClearCapture();
    void EnableCapture(bool on);
    // Called with every byte clocked onto the pins (the bench library's capture files).
    void SetCaptureSink(std::function<void(uint8_t)> sink);

    // --- persistence (plain files in `dir`; emulator/bench_state.h) ---
    void SaveState(const std::filesystem::path& dir) const;
    // Loads saved state as a restart of the unit: an FPGA configured at power-up configures again, now
    // from the loaded flash (a saved flash wins over the set-up's image).
    void LoadState(const std::filesystem::path& dir);
    // Grows with every change of persistent state (registers, user area, EEPROM, board memories).
    uint64_t StateVersion() const;

  private:
    friend class Bench;

    Device(Bench& bench, const DeviceConfig& config, uint32_t loc_id);
    // Power-up after the board is complete: the FPGA configures (or starts loading).
    void PowerOn(bool fpga_running);

    // Unlocked helpers (callers hold the bench mutex).
    void AdvanceTo(uint64_t now_us);  // clock out due transmit bytes, let parts see time pass
    void ClockOut(uint8_t byte, uint64_t now_us);
    void ResetBridge();
    // The one way a unit leaves the bus (unplugged, its port cycled, unplugged during a write): it
    // leaves enumeration, an open handle becomes invalid and the bridge resets. With `back_at_us` it
    // enumerates again at that clock time (Bench::Tick), else when it is plugged in again.
    void Vanish(std::optional<uint64_t> back_at_us);
    // Enumerates again, with any identity the EEPROM was given meanwhile.
    void Reappear();
    void Count(const char* function);
    // Takes a programmed identity: it becomes the pending one, enumerated after the next port cycle.
    void TakeEepromProgram(const char* function, std::vector<uint8_t> record, const EepromIdentity& decoded);
    std::string CustomNameUnlocked() const;

    Bench& bench_;
    std::string key_;
    BridgeIdentity id_;
    BridgeIdentity pending_;
    ChipType chip_;
    uint32_t loc_id_;

    bool present_ = true;
    std::optional<uint64_t> back_at_us_;  // when a cycled port enumerates again
    uint64_t reenumeration_us_;
    uintptr_t handle_ = 0;  // 0: closed
    bool access_denied_ = false;

    BridgeState bridge_;
    std::deque<uint8_t> tx_;
    std::deque<uint8_t> rx_;
    double tx_next_due_us_ = 0;  // when the first waiting byte is clocked out (rate model)
    uint32_t pin_rate_ = 0;

    uint64_t changes_ = 0;  // user area and EEPROM changes
    std::vector<uint8_t> user_area_;
    std::optional<EepromImage> eeprom_;
    std::string eeprom_refusal_;

    PinBus pins_;
    std::shared_ptr<emu::Fpga> fpga_;
    std::shared_ptr<FixedConfiguration> fixed_config_;
    BoardParts parts_;

    DeviceFaults faults_;

    DeviceStats stats_;
    bool capture_on_ = true;
    std::vector<uint8_t> capture_;
    std::function<void(uint8_t)> capture_sink_;
};

// Decodes the identity fields of an EEPROM record whose layout the caller knows. Returns nothing when
// the record cannot be taken.
using EepromDecoder = std::function<std::optional<EepromIdentity>(const std::string& function,
                                                                  const void* record, uint32_t size)>;

class Bench {
  public:
    explicit Bench(Clock& clock);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Appends a device at the end of the driver's order.
    Device& AddDevice(const DeviceConfig& config);
    // Plugs a device in at `position` of the driver's order (0 = first).
    Device& InsertDevice(size_t position, const DeviceConfig& config);
    size_t Size() const;
    Device& At(size_t position);
    // The device with this enumerated serial (present or not), or nullptr.
    Device* Find(std::string_view serial);

    // Called (under the bench mutex) after a device was closed: the bench library saves state here.
    void SetCloseHook(std::function<void(Device&)> hook);

    // Library-level faults: calls of `function` that have no device (FT_CreateDeviceInfoList,
    // FT_GetDeviceInfoList, an FT_OpenEx of an unknown serial) fail with `status`.
    void FailCalls(const std::string& function, FaultPlan plan = {}, FT_STATUS status = FT_IO_ERROR);
    void ClearFaults();
    // Driver calls by function name, over all devices and the library-level calls.
    std::map<std::string, uint64_t> Calls() const;
    void ResetStats();

    // Replaces the bench's own decoding of the two EEPROM records (an FT_PROGRAM_DATA for an FT245R, an
    // FT_EEPROM_X_SERIES for an FT240X; emulator/bench_eeprom.h) by `decoder`, which is then also asked
    // whatever the chip: a test's way of having a record refused or read differently. nullptr: the
    // bench's own decoding again.
    void SetEepromDecoder(EepromDecoder decoder);

    Clock& clock() { return clock_; }
    std::recursive_mutex& mutex() const { return mutex_; }

    // The driver functions, under the driver's names and signatures.
#define VANTREL_EMU_BENCH_DECL(name, params, args) FT_STATUS name params;
    VANTREL_D2XX_FUNCTIONS(VANTREL_EMU_BENCH_DECL)
#undef VANTREL_EMU_BENCH_DECL

  private:
    friend class Device;
    struct HandleEntry {
        Device* device;
        bool orphaned;  // the device vanished (port cycle, unplug): only FT_Close is still accepted
    };
    // Resolves a handle for `function`: counts the call, checks faults. On failure returns nullptr
    // and sets `status`.
    Device* Enter(const char* function, FT_HANDLE h, FT_STATUS& status);
    void Orphan(Device& d);
    void Tick();  // lets time act on every device (re-enumeration, loading)
    std::unique_ptr<Device> Make(const DeviceConfig& config);

    Clock& clock_;
    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<Device*> listed_;  // the list taken by the last FT_CreateDeviceInfoList
    std::map<uintptr_t, HandleEntry> handles_;
    CallFaults library_faults_;
    std::map<std::string, uint64_t> calls_;
    std::function<void(Device&)> close_hook_;
    EepromDecoder eeprom_decoder_;
    uint32_t next_loc_ = 0x1001;
    uintptr_t next_handle_ = 0x5A000;
};

// Defaults derived from a serial: the device code's family, bus variant, chip and model name.
Family FamilyOfCode(std::string_view code);
BusVariant BusOfCode(std::string_view code);
ChipType ChipOfCode(std::string_view code);
std::optional<std::string> ModelNameOfCode(std::string_view code);
std::optional<FirmwareVersion> LatestFirmwareOfCode(std::string_view code);

}  // namespace vantrel::emu
