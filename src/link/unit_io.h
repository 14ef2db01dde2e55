// The face of the link that the panels and the panels' flash and ROM writers see: register reads and
// writes, serial-flash reads and writes, the custom name, and the status line, on unit `index` of the
// link's unit list. The link (TUSB) is the one implementation; nothing here opens, scans or programs
// firmware.
#pragma once

#include <cstdint>
#include <string>

#include "link/clock.h"
#include "link/image_source.h"
#include "link/unit_list.h"

namespace vantrel {

// Results of FPGA_READ_BYTES; the polling worker adds READ_NO_SIGNATURE for a block it read whose
// first two bytes are not "G" "W".
enum : uint8_t { READ_DONE = 0, READ_FAILED = 1, READ_OTHER_UNIT = 2, READ_NO_SIGNATURE = 3 };

class UnitIo {
  public:
    virtual ~UnitIo() = default;

    // The units an `index` names.
    virtual const UnitList& Units() const = 0;
    virtual Clock& clock() = 0;
    // Sleeps through the link's clock.
    virtual void Sleep(uint32_t ms) = 0;

    // The status line and progress bar of the window the link reports to.
    virtual void StatusMessage(const std::string& s, bool update) = 0;
    virtual void StatusBarVal(float val, bool update) = 0;
    // Clears the status line and hides the bar.
    virtual void StatusOff() = 0;

    // The FPGA register block: READ_DONE, READ_FAILED or READ_OTHER_UNIT (with CheckSerial, the unit
    // answered with another serial).
    virtual uint8_t FPGA_READ_BYTES(uint32_t index, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                                    bool CheckSerial) = 0;
    virtual bool FPGA_WRITE_BYTES(uint32_t index, const uint8_t* buff, uint32_t address, uint32_t num_bytes) = 0;

    // The serial flash. Both open the unit and close it again before they return.
    virtual bool FPGA_SF_READ(uint32_t index, bool ResetFPGA, uint8_t* buff, uint32_t address, uint32_t num_bytes,
                              bool status_update) = 0;
    virtual bool FPGA_FAST_PROGRAM(uint32_t index, bool ResetFPGA, bool erase_data, uint8_t SE_cmd,
                                   const uint8_t* buff, uint32_t address, uint32_t num_bytes,
                                   uint32_t sector_size) = 0;
    // Page programming of unit `index`, already open from a firmware write (address a multiple of 256).
    virtual bool ProgramOpenUnitPages(uint32_t index, uint32_t address, const uint8_t* buff, uint32_t num_bytes) = 0;

    // The user's name of a unit, in its bridge EEPROM's user area.
    virtual bool USB_Write_CustomName(const char* pSerial, const char* pCustomName) = 0;

    // Where the firmware facts and images come from; nullptr when the link was given none.
    virtual ImageSource* FirmwareImages() const = 0;
};

}  // namespace vantrel
