// Fault injection on the emulated bench: driver calls that fail, short writes, a transmit queue that
// never empties, a unit unplugged in the middle of a write, another unit answering in a device's slot.
//
// A fault matches a device's calls of one kind (or the library's calls that have no device): it lets
// the first `skip` matching calls pass, then acts on the next `count` (-1 = every one after that).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "d2xx/ftd2xx.h"

namespace vantrel::emu {

struct FaultPlan {
    uint32_t skip = 0;
    int32_t count = -1;
};

// One planned fault and how many matching calls it has seen.
struct Fault {
    FaultPlan plan;
    FT_STATUS status = FT_IO_ERROR;
    uint32_t seen = 0;
    // True when this call is hit by the fault.
    bool Hit();
};

// Calls of named driver functions that fail with a status of their own.
class CallFaults {
  public:
    void Set(const std::string& function, FaultPlan plan, FT_STATUS status);
    // FT_OK, or the status this call of `function` fails with.
    FT_STATUS Check(const char* function);
    void Clear() { faults_.clear(); }

  private:
    std::map<std::string, Fault> faults_;
};

// Everything planned to go wrong with one device.
struct DeviceFaults {
    CallFaults calls;
    std::optional<Fault> short_write;         // FT_Write accepts one byte less than asked
    bool tx_stuck = false;                    // the transmit queue never empties
    std::optional<uint32_t> unplug_at_write;  // FT_Write calls left until the unit is unplugged
    std::optional<std::string> answer_as;     // FT_GetDeviceInfo reports this serial

    // Counts one FT_Write: true when the unit vanishes at this one.
    bool UnplugsAtThisWrite();
    // How many of `asked` bytes this FT_Write accepts.
    uint32_t Accepted(uint32_t asked);
    void Clear() { *this = DeviceFaults{}; }
};

}  // namespace vantrel::emu
