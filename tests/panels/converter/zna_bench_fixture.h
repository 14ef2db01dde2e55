// A converter panel on the bench (the framework's panel fixture), handed each unit's variant number
// from the device table as the main window hands it.
#pragma once

#include <string>

#include "firmware/device_table.h"
#include "../common/panel_bench.h"
#include "panels/converter/zna_panel.h"

namespace vantrel::test {

// unit_version the main window passes for a converter serial.
inline uint8_t UnitVersionOf(const std::string& serial) {
    const DeviceRow* row = FindDevice(serial);
    if (!row || row->family != PanelFamily::Converter) {
        ADD_FAILURE() << serial << " is no converter";
        return 255;
    }
    return row->unit_version;
}

class ZnaBench : public PanelBench<TZNA_Panel> {
  public:
    using PanelBench::PanelBench;

    uint8_t UnitVersion() { return UnitVersionOf(session->DevInfo[Selected()].Serial); }

    // One read phase of the selected unit, handed its own variant number or `unit_version`.
    bool Poll() { return PollWith(UnitVersion()); }
    bool Poll(uint8_t unit_version) { return PollWith(unit_version); }

    // Sets unit registers (as another program or the unit's own buttons would) and polls.
    void SetAndPoll(uint32_t address, const std::vector<uint8_t>& bytes) {
        Unit().SetRegisters(address, bytes);
        Poll();
    }
};

}  // namespace vantrel::test
