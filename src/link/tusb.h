// The device link: discovery of the attached units, their identity and custom names, the FPGA register
// bus in its two-wire and four-line variants, and the primitives that drive the bridge's pins in
// synchronous bit-bang mode. Flash and MCU programming build on the same primitives.
//
// One TUSB exists for the whole program. The polling worker uses it for scans and block reads; the UI
// thread takes it over with BUS_ACCESS / BUS_ACCESS_DONE. Every wait goes through the injected Clock,
// every progress and status report through the injected LinkStatus.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "link/clock.h"
#include "link/d2xx_binding.h"
#include "link/image_source.h"
#include "link/link_status.h"

namespace vantrel {

enum class ImageFileKind;  // how a build output holds an image (firmware/image_readers.h)

// One attached unit.
struct USB_DEVICE_LIST_TYPE {
    char Serial[9] = {};       // bridge serial: 8 characters and a zero; first three = device code
    char Name[21] = {};        // bridge description: the model name
    char CustomName[17] = {};  // user's name from the bridge EEPROM user area
    int8_t Version = -1;       // interface generation 1, 2, 3 or 5; -1 = unsupported code
    bool QPI_PRESENT = false;  // four-line register and flash interface
    bool UpdateRequired = false;
    uint32_t UpdateUnitNum = 0;
};

constexpr uint32_t kMaxDevices = 128;
constexpr uint32_t kRegisterBlockSize = 512;
constexpr uint32_t kStagingBufferSize = 65536;

// A request flag of the worker handshake: an atomic Boolean whose every store wakes the worker
// (raises the handshake's WakeSignal), so that the worker can sleep until it has something to do.
class RequestFlag {
public:
    explicit RequestFlag(WakeSignal& wake) : wake_(wake) {}
    RequestFlag(const RequestFlag&) = delete;
    RequestFlag& operator=(const RequestFlag&) = delete;
    RequestFlag& operator=(bool value) {
        value_.store(value);
        wake_.Raise();
        return *this;
    }
    operator bool() const { return value_.load(); }
    bool load() const { return value_.load(); }

private:
    std::atomic<bool> value_{false};
    WakeSignal& wake_;
};

// The flags through which the UI thread and the polling worker hand the link to each other. Request
// flags are written by the UI thread, acknowledgements by the worker; BUS_ACCESS clears all four
// scan/read flags while the worker is paused. Atomic, so every hand-over orders the data it guards
// (the worker's device list and register block). Writing a request flag wakes the worker, which
// otherwise waits on Wake; the worker reads Wake.Raised() before it looks at the flags.
struct PollHandshake {
    WakeSignal Wake;  // first: the request flags refer to it
    RequestFlag Pause_Req{Wake};
    std::atomic<bool> Pause_Ack{false};
    RequestFlag Scan_Req{Wake};
    std::atomic<bool> Scan_Ack{false};
    RequestFlag Read_Req{Wake};
    std::atomic<bool> Read_Ack{false};
    std::atomic<uint32_t> Read_Index_Req{0};
    std::atomic<uint32_t> Read_Index{0};
    std::atomic<uint8_t> Read_Result{0};
};

// Results of FPGA_READ_BYTES; the polling worker adds READ_NO_SIGNATURE for a block it read whose
// first two bytes are not "G" "W".
enum : uint8_t { READ_DONE = 0, READ_FAILED = 1, READ_OTHER_UNIT = 2, READ_NO_SIGNATURE = 3 };
// Results of FPGA_FIND_VERSION.
enum : uint8_t {
    VERSION_LATEST = 0,
    VERSION_READ_FAILED = 1,
    VERSION_OTHER_UNIT = 2,
    VERSION_NO_SIGNATURE = 3,
    VERSION_DIFFERS = 4
};

class TUSB {
public:
    // Loads the driver library from the program's directory, or uses `library` when given (the
    // in-process bench, or a library opened from another path). Throws d2xx::LibraryError
    // ("Can not open <libftd2xx.so>") when the library cannot be loaded.
    TUSB(LinkStatus& status, Clock& clock, std::shared_ptr<d2xx::SymbolSource> library = nullptr);
    ~TUSB();
    TUSB(const TUSB&) = delete;
    TUSB& operator=(const TUSB&) = delete;

    // --- status operations (UI thread) ---
    void StatusBarInit(float min, float max, bool update);
    void StatusBarInc(float Step, bool update);
    void StatusBarVal(float val, bool update);
    void StatusBarOff(bool update);
    void StatusOff();
    void StatusMessage(const std::string& s, bool update);

    // --- discovery and identity ---
    // Derives the interface generation and bus variant from a serial (at most 9 characters, up to the
    // first zero).
    static void USB_Examine_Serial(const char* Serial, int8_t& Version, bool& QPI_PRESENT);
    // Rescans the bus into t_DevInfo / t_NumDevices (worker thread). False only when the driver's
    // device count is unavailable.
    bool USB_Find_Devices(bool TestFeatures);
    // `openStatus`, when given, receives the driver's answer to opening the unit.
    bool USB_Read_CustomName(const char* pSerial, char* pCustomName, FT_STATUS* openStatus = nullptr);
    bool USB_Write_CustomName(const char* pSerial, const char* pCustomName);

    // --- register bus ---
    uint8_t FPGA_READ_BYTES(uint32_t index, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                            bool CheckSerial);
    bool FPGA_WRITE_BYTES(uint32_t index, const uint8_t* buff, uint32_t address, uint32_t num_bytes);
    void BUS_ACCESS();
    void BUS_ACCESS_DONE();
    uint8_t FPGA_FIND_VERSION(uint32_t index, uint16_t& fpga_version_major, uint16_t& fpga_version_minor,
                              uint32_t& unit_num);
    bool FPGA_RESET(uint32_t index);
    bool FPGA_LOAD_WAIT(uint32_t index);

    // --- bridge EEPROM ---
    // Programs the bridge EEPROM of the unit opened by DeviceSerialNumber with a new identity, the
    // record chosen by the device code of SerialNumber (its name goes to the status line first), clears
    // the custom name in the user area and, with Cycle, cycles the USB port so that the unit enumerates
    // again under its new identity. False when the unit cannot be opened (no message) or a step fails
    // ("Failed 1" EEPROM, "Failed 2" user area, "Failed 3" port cycle, each in an error box). A unit
    // whose bridge chip is not the one the new code needs is refused before anything is written.
    // EepromWritten, when given, tells whether the identity itself was written (also when a later step
    // failed).
    bool USB_Program_EEPROM(const char* DeviceSerialNumber, uint16_t VendorId, uint16_t ProductId,
                            const char* Description, const char* SerialNumber, bool Cycle,
                            bool* EepromWritten = nullptr);
    // Cycles the USB port of the unit: true when the port cycle succeeded.
    bool USB_Cycle(const char* DeviceSerialNumber);

    // --- serial flash and MCU programming (public operations) ---
    // (begin flash/MCU public)
    // Serial flash. Every operation that opens the unit closes it again before it returns (with a port
    // cycle on failure), USB_FLASH_PROGRAM apart: on success it leaves the unit open, with the FPGA held
    // in reset, for ROM writes with SF_SPI_FAST_PROGRAM and for USB_FLASH_PROGRAM_FINISH.
    bool FPGA_ERASE(uint32_t index, bool wait_for_erase);
    bool FPGA_SF_READ(uint32_t index, bool ResetFPGA, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                      bool status_update);
    bool FPGA_FAST_PROGRAM(uint32_t index, bool ResetFPGA, bool erase_data, uint8_t SE_cmd, const uint8_t* buff,
                           uint32_t address, uint32_t num_bytes, uint32_t sector_size);
    // Page programming on the unit that is already open (address a multiple of 256).
    bool SF_SPI_FAST_PROGRAM(uint32_t address, const uint8_t* buff, uint32_t num_bytes);
    bool SF_QPI_FAST_PROGRAM(uint32_t address, const uint8_t* buff, uint32_t num_bytes);
    // Page programming of unit `index`, already open from USB_FLASH_PROGRAM, in the mode its FPGA image
    // went in: QPI on a four-line unit (its flash is in QPI on those pins), single-line otherwise.
    bool ProgramOpenUnitPages(uint32_t index, uint32_t address, const uint8_t* buff, uint32_t num_bytes);
    // PROGRAM_FAILED, PROGRAM_DONE, or PROGRAM_NOT_APPLICABLE when the device code is not in the catalogue.
    uint8_t USB_FLASH_PROGRAM(bool program_from_hex, uint32_t index, bool erase_program, bool wait_for_erase,
                              bool verify_program);
    bool USB_FLASH_PROGRAM_FINISH();

    // MCU serial programming.
    bool AVR_BUFF_ADD_SB(uint8_t b);
    bool AVR_PE();
    bool AVR_REG_READ(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t& b4);
    bool AVR_REG_WRITE(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    bool AVR_FLASH_PAGE_WRITE(const uint8_t* page, uint8_t a7_0, uint8_t b7);
    // Stores the nine bytes of SerialNumber in the MCU's EEPROM of the unit opened by DeviceSerialNumber:
    // PROGRAM_FAILED, PROGRAM_DONE (stored and read back), PROGRAM_NOT_APPLICABLE (no MCU).
    uint8_t USB_AVR_PROGRAM_SERIAL(const char* DeviceSerialNumber, const uint8_t* SerialNumber);
    // PROGRAM_FAILED, PROGRAM_DONE, PROGRAM_NOT_APPLICABLE (code not in the catalogue, or no MCU).
    uint8_t USB_AVR_PROGRAM(bool program_from_hex, uint32_t index);

    enum : uint8_t { PROGRAM_FAILED = 0, PROGRAM_DONE = 1, PROGRAM_NOT_APPLICABLE = 2 };

    // Where the firmware facts and images come from (the program gives the
    // link one that reads the firmware container).
    // Without one the link knows no unit's firmware: FPGA_FIND_VERSION expects version 0.0 and the
    // firmware writes fail with a status message.
    std::shared_ptr<ImageSource> Images;
    // (end flash/MCU public)

    // --- public fields ---
    std::atomic<bool> Changed{false};
    std::atomic<bool> Changed_CustomNameEdit{false};
    uint8_t DeviceVersion = 0;
    bool Dev_Changing = false;
    bool QPI_PRESENT = false;
    std::atomic<uint32_t> t_NumDevices{0};
    uint32_t NumDevices = 0;
    std::vector<USB_DEVICE_LIST_TYPE> t_DevInfo;
    std::vector<USB_DEVICE_LIST_TYPE> DevInfo;
    // Units of the last scan that the system would not let this user open: listed by the driver, not
    // held by another program, yet every open fails (FT_DEVICE_NOT_OPENED), as when no device rule
    // gives the user access. Serial and model name. The scan tries them again each time, so a unit
    // leaves this list once it opens. Written by the scan (worker), read after Scan_Ack like t_DevInfo.
    std::vector<USB_DEVICE_LIST_TYPE> t_Refused;
    std::array<uint8_t, kRegisterBlockSize> t_rx_reg{};
    std::array<uint8_t, kRegisterBlockSize> rx_reg{};
    bool Checking = false;
    bool Read_Now = false;
    std::atomic<bool> BUS_Accessing{false};
    // The driver's device count at the last scan. A port cycle of a reprogrammed unit sets it to 0: the
    // next scan then rewrites every slot (and reads every custom name again) instead of trusting them.
    std::atomic<uint32_t> prev_ftNumDevices{0};

    // The worker handshake (shared with the main window and the worker thread).
    PollHandshake Flags;

    // Hook for the factory numbering of fresh bridge chips during a scan with TestFeatures set. It is
    // given the driver's node and returns nothing; the scan counts the chip whether or not it is set.
    // std::function would drag <functional> into every user; a plain pointer is enough.
    using FactoryNumberingFn = void (*)(TUSB& usb, const FT_DEVICE_LIST_INFO_NODE& node, void* context);
    FactoryNumberingFn FactoryNumbering = nullptr;
    void* FactoryNumberingContext = nullptr;

    Clock& clock() { return clock_; }
    LinkStatus& status() { return status_; }
    d2xx::Binding& driver() { return lib_; }

    // Sleeps through the link's clock.
    void Sleep(uint32_t ms) { clock_.SleepMs(ms); }

private:
    friend class TUSBTestAccess;

    // --- private primitives shared by the bus, flash and MCU operations ---
    bool USB_OPEN_BITBANG(uint32_t index, uint8_t mask, uint32_t baud, uint8_t preset);
    bool USB_OPEN_BITBANG_SERIAL(const char* serial, uint8_t mask, uint32_t baud, uint8_t preset);
    bool OpenBitbangCommon(const char* serial, uint8_t mask, uint32_t baud, uint8_t preset);
    bool USB_CLOSE();
    bool USB_CYCLE_CLOSE();
    bool USB_DRAIN();
    bool PINS_WRITE(uint8_t b);
    bool USB_WRITE_WAIT(const uint8_t* data, uint32_t len);
    // Polls the queues every 5 ms (at most 5000 times) until the transmit queue is empty and at least
    // `rx` samples wait in the receive queue.
    bool WaitQueues(uint32_t rx);
    bool BUFF_ADD(uint8_t b);
    bool BUFF_ADD_N(uint8_t b, uint32_t n);
    bool BUFF_ADD_SB(uint8_t base, uint8_t v);
    bool BUFF_ADD_QB(uint8_t base, uint8_t v);
    // Appends a run of staged pin bytes, all or nothing.
    bool BUFF_ADD_BYTES(const std::vector<uint8_t>& bytes);
    bool BUFF_FLUSH();

    // The frames of a register read, run on the open unit.
    // --- serial flash and MCU primitives ---
    // (begin flash/MCU private)
    friend class TUSBFlashTestAccess;
    bool SetMask(uint8_t mask);
    // The status line's name for a unit: its serial, at most nine characters.
    std::string SerialText(const char* serial) const;
    // The firmware facts of unit `index` from Images; nothing when its code is unknown or there is no
    // image source.
    std::optional<UnitFirmware> FirmwareOfUnit(uint32_t index) const;
    // A firmware write on a link that was given no image source: says so on the status line and fails.
    uint8_t NoImageSource();
    // Polls the flash status until its busy and write-enable bits are clear, at most `limit_ms` of clock
    // time. `sleep_ms` between polls; `progress` advances the progress bar per busy poll.
    bool SF_WAIT(bool (TUSB::*readStatus)(uint8_t&), uint32_t sleep_ms, bool progress, uint64_t limit_ms);
    bool SF_SPI_READ_STATUS(uint8_t& status);
    bool SF_QPI_READ_STATUS(uint8_t& status);
    bool SF_QPI_ENTER();
    bool SF_QPI_EXIT();
    // The flash leaves QPI mode when the scope of a QpiMode ends: the exit command, then the mask that
    // releases the data lines to the flash (tusb_flash.cpp).
    class QpiMode;
    bool SF_SPI_CHIP_ERASE(bool erase, bool wait);
    bool SF_QPI_CHIP_ERASE(bool erase, bool wait);
    bool SF_SPI_SECTOR_ERASE(uint32_t address, uint8_t SE_cmd);
    bool SF_QPI_SECTOR_ERASE(uint32_t address, uint8_t SE_cmd);
    bool SF_SPI_VERIFY(uint32_t address, const uint8_t* buf, uint32_t count);
    bool SF_QPI_VERIFY(uint32_t address, const uint8_t* buf, uint32_t count);
    bool SF_SPI_READ(uint32_t address, uint8_t* buf, uint32_t count, bool progress);
    // Reads `count` bytes in SPI chunks into `out`, or compares them with `expect` (whichever is given).
    bool SpiReadChunks(uint32_t address, uint8_t* out, const uint8_t* expect, uint32_t count, bool progress);
    // Stages one MCU instruction frame.
    bool AvrStageInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    // Polls Poll RDY/BSY up to 100 times until the MCU is ready.
    bool AvrWaitReady();
    std::vector<uint8_t> flash_stage_;    // one page or chunk of staged pin bytes, reused
    std::vector<uint8_t> flash_samples_;  // samples read back, reused
    // (end flash/MCU private)

    // The first `num_bytes` of the register block, the unit's serial checked; a driver error counts as
    // a failed read (the version check and the load wait try again).
    uint8_t ReadBlockStart(uint32_t index, uint8_t* block, uint32_t num_bytes);
    uint8_t ReadFourLine(uint8_t* buff, uint32_t address, uint32_t num_bytes);
    uint8_t ReadTwoWire(uint8_t* buff, uint32_t address, uint32_t num_bytes);
    // FT_Read of exactly `count` queued samples.
    bool ReadSamples(std::vector<uint8_t>& samples, uint32_t count);
    // Closes the open unit, ignoring errors, when a driver error cuts an operation short.
    void AbandonHandle();
    // Runs the body of a public operation. A driver error (d2xx::LibraryError, a missing function) that
    // cuts it short closes the unit it left open and goes on to the caller; anything else passes as is.
    template <class Operation>
    auto WithUnitAbandonedOnError(Operation&& operation) -> decltype(operation()) {
        try {
            return std::forward<Operation>(operation)();
        } catch (const d2xx::LibraryError&) {
            AbandonHandle();
            throw;
        }
    }
    // Sends `command`, waits for its samples, turns the bus round (drain, 50 ms), switches the direction
    // mask to `sample_mask` and sends `clocks`, reading `count` samples into `samples`. False at the
    // first step that fails; the caller closes the unit.
    bool CommandThenSamples(const std::vector<uint8_t>& command, uint8_t sample_mask,
                            const std::vector<uint8_t>& clocks, std::vector<uint8_t>& samples,
                            uint32_t count);
    // Makes every pin an input (the FPGA or MCU leaves reset) and writes `preset`, waits `settle_ms` (not
    // at all for 0) and closes the unit: true once the pins are released, whatever the close answers. A
    // failed release cycles the port and closes it.
    bool ReleasePinsAndClose(uint8_t preset, uint32_t settle_ms);

    LinkStatus& status_;
    Clock& clock_;
    d2xx::Binding lib_;

    FT_HANDLE ftHandle = nullptr;
    std::vector<uint8_t> buffer;
    uint32_t buffer_pos = 0;
};

}  // namespace vantrel
