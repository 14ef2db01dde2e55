// The bridge chip's EEPROM, which holds the unit's identity on the USB bus (vendor and product,
// manufacturer, description and serial) and the user area with its custom name; and the port cycle that
// makes a reprogrammed unit enumerate again.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/d2xx_binding.h"
#include "link/progress.h"

namespace vantrel {

class BridgeEepromWriter {
  public:
    // `seen_devices`: the scan's memo of the driver's device count, set to 0 by a port cycle so that the
    // next scan trusts no slot.
    BridgeEepromWriter(d2xx::Binding& lib, StatusProgress& progress, std::atomic<uint32_t>& seen_devices)
        : lib_(lib), progress_(progress), seen_devices_(seen_devices) {}

    // Programs the bridge EEPROM of the unit opened by `present_serial` with a new identity, the record
    // chosen by the device code of `serial` (its chip's name goes to the status line first), clears the
    // custom name in the user area and, with `cycle`, cycles the USB port. False when the unit cannot be
    // opened (no message) or a step fails ("Failed 1" EEPROM, "Failed 2" user area, "Failed 3" port
    // cycle, each in an error box). A unit whose bridge chip is not the one the new code needs is refused
    // before anything is written. `written`, when given, tells whether the identity itself was written.
    bool Program(const char* present_serial, uint16_t vendor_id, uint16_t product_id, const char* description,
                 const char* serial, bool cycle, bool* written);
    // Cycles the USB port of the unit: true when the port cycle succeeded.
    bool Cycle(const char* present_serial);

  private:
    d2xx::Binding& lib_;
    StatusProgress& progress_;
    std::atomic<uint32_t>& seen_devices_;
};

}  // namespace vantrel
