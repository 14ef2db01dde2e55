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
#include <string>
#include <vector>

#include "link/clock.h"
#include "link/d2xx_binding.h"
#include "link/link_status.h"

namespace vantrel {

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

// The flags through which the UI thread and the polling worker hand the link to each other. Request
// flags are written by the UI thread, acknowledgements by the worker; BUS_ACCESS clears all four
// scan/read flags while the worker is paused. Atomic, so every hand-over orders the data it guards
// (the worker's device list and register block).
struct PollHandshake {
    std::atomic<bool> Pause_Req{false};
    std::atomic<bool> Pause_Ack{false};
    std::atomic<bool> Scan_Req{false};
    std::atomic<bool> Scan_Ack{false};
    std::atomic<bool> Read_Req{false};
    std::atomic<bool> Read_Ack{false};
    std::atomic<uint32_t> Read_Index_Req{0};
    std::atomic<uint32_t> Read_Index{0};
    std::atomic<uint8_t> Read_Result{0};
};

// Results of FPGA_READ_BYTES.
enum : uint8_t { READ_DONE = 0, READ_FAILED = 1, READ_OTHER_UNIT = 2 };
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
    bool USB_Read_CustomName(const char* pSerial, char* pCustomName);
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
    std::array<uint8_t, kRegisterBlockSize> t_rx_reg{};
    std::array<uint8_t, kRegisterBlockSize> rx_reg{};
    bool Checking = false;
    bool Read_Now = false;
    std::atomic<bool> BUS_Accessing{false};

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
    uint8_t ReadFourLine(uint8_t* buff, uint32_t address, uint32_t num_bytes);
    uint8_t ReadTwoWire(uint8_t* buff, uint32_t address, uint32_t num_bytes);
    // FT_Read of exactly `count` queued samples.
    bool ReadSamples(std::vector<uint8_t>& samples, uint32_t count);
    // Closes the open unit, ignoring errors, when a driver error cuts an operation short.
    void AbandonHandle();

    LinkStatus& status_;
    Clock& clock_;
    d2xx::Binding lib_;

    FT_HANDLE ftHandle = nullptr;
    std::vector<uint8_t> buffer;
    uint32_t buffer_pos = 0;
};

}  // namespace vantrel
