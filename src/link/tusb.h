// The device link: discovery of the attached units, their identity and custom names, and the operations
// the window runs on a unit. It is the facade over a stack of narrow faces: the bit-bang port
// (link/bitbang_port.h) under the FPGA register bus, the serial flash written once over its one-line or
// four-line wire (link/serial_flash.h, link/flash_wire.h, the wire chosen from the unit's row), the MCU
// programmer (link/mcu_programmer.h) and the bridge EEPROM writer (link/bridge_eeprom.h).
//
// An operation's `index` names a slot of the unit list the link is given (the program's session holds
// it; session/unit_session.h). One TUSB exists for the whole window: the polling worker uses it for
// scans and block reads, and the window takes it over through the session's hold. Every wait goes
// through the injected Clock, every progress and status report through the injected LinkStatus.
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

#include "link/bitbang_port.h"
#include "link/bridge_eeprom.h"
#include "link/clock.h"
#include "link/d2xx_binding.h"
#include "link/flash_wire.h"
#include "link/image_source.h"
#include "link/link_status.h"
#include "link/mcu_programmer.h"
#include "link/progress.h"
#include "link/register_bus.h"
#include "link/serial_flash.h"
#include "link/unit_io.h"
#include "link/unit_list.h"

namespace vantrel {

enum class ImageFileKind;  // how a build output holds an image (firmware/image_readers.h)

// Results of FPGA_FIND_VERSION.
enum : uint8_t {
    VERSION_LATEST = 0,
    VERSION_READ_FAILED = 1,
    VERSION_OTHER_UNIT = 2,
    VERSION_NO_SIGNATURE = 3,
    VERSION_DIFFERS = 4
};

class TUSB : public UnitIo {
public:
    // Loads the driver library from the program's directory, or uses `library` when given (the
    // in-process bench, or a library opened from another path). Throws d2xx::LibraryError
    // ("Can not open <libftd2xx.so>") when the library cannot be loaded.
    // The link addresses `units`, which must outlive it.
    TUSB(LinkStatus& status, Clock& clock, UnitList& units, std::shared_ptr<d2xx::SymbolSource> library = nullptr);
    // The link addresses a unit list of its own (a command-line job, a test).
    TUSB(LinkStatus& status, Clock& clock, std::shared_ptr<d2xx::SymbolSource> library = nullptr);
    ~TUSB() override;
    TUSB(const TUSB&) = delete;
    TUSB& operator=(const TUSB&) = delete;

    // --- status operations (UI thread) ---
    void StatusBarInit(float min, float max, bool update);
    void StatusBarInc(float Step, bool update);
    void StatusBarVal(float val, bool update) override;
    void StatusBarOff(bool update);
    void StatusOff() override;
    void StatusMessage(const std::string& s, bool update) override;

    // --- discovery and identity ---
    // Derives the interface generation and bus variant from a serial (at most 9 characters, up to the
    // first zero).
    static void USB_Examine_Serial(const char* Serial, int8_t& Version, bool& QPI_PRESENT);
    // Rescans the bus into `scan`, whose slots the last scan left (worker thread). False only when the
    // driver's device count is unavailable.
    bool USB_Find_Devices(bool TestFeatures, ScanResult& scan);
    // `openStatus`, when given, receives the driver's answer to opening the unit.
    bool USB_Read_CustomName(const char* pSerial, char* pCustomName, FT_STATUS* openStatus = nullptr);
    bool USB_Write_CustomName(const char* pSerial, const char* pCustomName) override;

    // --- register bus ---
    uint8_t FPGA_READ_BYTES(uint32_t index, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                            bool CheckSerial) override;
    bool FPGA_WRITE_BYTES(uint32_t index, const uint8_t* buff, uint32_t address, uint32_t num_bytes) override;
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
                      bool status_update) override;
    bool FPGA_FAST_PROGRAM(uint32_t index, bool ResetFPGA, bool erase_data, uint8_t SE_cmd, const uint8_t* buff,
                           uint32_t address, uint32_t num_bytes, uint32_t sector_size) override;
    // Page programming on the unit that is already open (address a multiple of 256), on one line or
    // four: one-line calls into the serial flash.
    bool SF_SPI_FAST_PROGRAM(uint32_t address, const uint8_t* buff, uint32_t num_bytes);
    bool SF_QPI_FAST_PROGRAM(uint32_t address, const uint8_t* buff, uint32_t num_bytes);
    // Page programming of unit `index`, already open from USB_FLASH_PROGRAM, in the mode its FPGA image
    // went in: QPI on a four-line unit (its flash is in QPI on those pins), single-line otherwise.
    bool ProgramOpenUnitPages(uint32_t index, uint32_t address, const uint8_t* buff, uint32_t num_bytes) override;
    // Writes `image` (read before, firmware/unit_images.h: the link reads no firmware) into the flash of
    // unit `index`: chip erase (started here when `erase_program`, waited for when `wait_for_erase`),
    // programming and, with `verify_program`, a read-back. PROGRAM_FAILED or PROGRAM_DONE.
    uint8_t USB_FLASH_PROGRAM(uint32_t index, const FirmwareImage& image, bool erase_program, bool wait_for_erase,
                              bool verify_program);
    bool USB_FLASH_PROGRAM_FINISH();

    // Opens unit `index` as a firmware write leaves it for the ROM images: bit-bang with the FPGA held
    // in reset and the pins parked on the flash.
    bool OpenForFlash(uint32_t index);

    // MCU serial programming (calls into the MCU programmer).
    bool AVR_BUFF_ADD_SB(uint8_t b);
    bool AVR_PE();
    bool AVR_REG_READ(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t& b4);
    bool AVR_REG_WRITE(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    bool AVR_FLASH_PAGE_WRITE(const uint8_t* page, uint8_t a7_0, uint8_t b7);
    // Stores the nine bytes of SerialNumber in the MCU's EEPROM of the unit opened by DeviceSerialNumber:
    // PROGRAM_FAILED, PROGRAM_DONE (stored and read back), PROGRAM_NOT_APPLICABLE (no MCU).
    uint8_t USB_AVR_PROGRAM_SERIAL(const char* DeviceSerialNumber, const uint8_t* SerialNumber);
    // Programs `image` (read before, like the FPGA image) into the MCU of unit `index`: PROGRAM_FAILED or
    // PROGRAM_DONE.
    uint8_t USB_AVR_PROGRAM(uint32_t index, const FirmwareImage& image);

    enum : uint8_t { PROGRAM_FAILED = 0, PROGRAM_DONE = 1, PROGRAM_NOT_APPLICABLE = 2 };

    // Where the firmware facts and images come from (the program gives the link one that reads the
    // firmware container). The link asks it for a unit type's facts only (FPGA_FIND_VERSION; without
    // one it expects version 0.0); the images are read by the program before it opens the unit
    // (firmware/unit_images.h) and handed down as bytes.
    std::shared_ptr<ImageSource> Images;
    // The firmware facts of unit `index` from Images; nothing when its code is unknown or there is no
    // image source.
    std::optional<UnitFirmware> FirmwareOfUnit(uint32_t index) const;
    // (end flash/MCU public)

    // --- public fields ---
    uint8_t DeviceVersion = 0;
    bool QPI_PRESENT = false;
    // The driver's device count at the last scan. A port cycle of a reprogrammed unit sets it to 0: the
    // next scan then rewrites every slot (and reads every custom name again) instead of trusting them.
    std::atomic<uint32_t> prev_ftNumDevices{0};

    // Hook for the factory numbering of fresh bridge chips during a scan with TestFeatures set. It is
    // given the driver's node and returns nothing; the scan counts the chip whether or not it is set.
    // std::function would drag <functional> into every user; a plain pointer is enough.
    using FactoryNumberingFn = void (*)(TUSB& usb, const FT_DEVICE_LIST_INFO_NODE& node, void* context);
    FactoryNumberingFn FactoryNumbering = nullptr;
    void* FactoryNumberingContext = nullptr;

    Clock& clock() override { return clock_; }
    LinkStatus& status() { return status_; }
    d2xx::Binding& driver() { return lib_; }
    // The units an `index` names.
    UnitList& Units() { return units_; }
    const UnitList& Units() const override { return units_; }
    ImageSource* FirmwareImages() const override { return Images.get(); }

    // Sleeps through the link's clock.
    void Sleep(uint32_t ms) override { clock_.SleepMs(ms); }

    // --- the faces under the facade ---
    // The bridge in bit-bang mode, and the register bus over it.
    BitBangPort& Port() { return port_; }
    RegisterBus& Bus() { return bus_; }
    // Opens unit `index` in bit-bang mode (its generation and bus become DeviceVersion and QPI_PRESENT).
    bool USB_OPEN_BITBANG(uint32_t index, uint8_t mask, uint32_t baud, uint8_t preset);
    // The flash wires, and the serial flash over the one of unit `index` (four lines on a QPI unit).
    SpiWire& Spi() { return spi_; }
    QpiWire& Qpi() { return qpi_; }
    FlashWire& WireOf(uint32_t index);
    SerialFlash Flash(FlashWire& wire) { return SerialFlash(port_, wire, progress_, clock_); }
    SerialFlash FlashOf(uint32_t index) { return Flash(WireOf(index)); }
    McuProgrammer& Mcu() { return mcu_; }
    BridgeEepromWriter& Eeprom() { return eeprom_; }

private:
    // The status line's name for a unit: its serial, at most nine characters.
    std::string SerialText(const char* serial) const;
    // Loads the driver library, or takes `library` when given.
    void UseLibrary(std::shared_ptr<d2xx::SymbolSource> library);

    // The first `num_bytes` of the register block, the unit's serial checked; a driver error counts as
    // a failed read (the version check and the load wait try again).
    uint8_t ReadBlockStart(uint32_t index, uint8_t* block, uint32_t num_bytes);
    // Runs the body of a public operation. A driver error (d2xx::LibraryError, a missing function) that
    // cuts it short closes the unit it left open and goes on to the caller; anything else passes as is.
    template <class Operation>
    auto WithUnitAbandonedOnError(Operation&& operation) -> decltype(operation()) {
        try {
            return std::forward<Operation>(operation)();
        } catch (const d2xx::LibraryError&) {
            port_.Abandon();
            throw;
        }
    }

    LinkStatus& status_;
    Clock& clock_;
    std::unique_ptr<UnitList> own_units_;  // when the link was given no list
    UnitList& units_;
    d2xx::Binding lib_;

    StatusProgress progress_{status_};
    BitBangPort port_{lib_, clock_};
    RegisterBus bus_{port_, clock_};
    SpiWire spi_{port_, clock_};
    QpiWire qpi_{port_, clock_};
    McuProgrammer mcu_{port_, progress_, clock_};
    BridgeEepromWriter eeprom_{lib_, progress_, prev_ftNumDevices};
};

}  // namespace vantrel
