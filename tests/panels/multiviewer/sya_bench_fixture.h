// A multiviewer panel on the bench (the framework's panel fixture), handed each unit's window count,
// model number and revision from the device table as the main window hands them.
#pragma once

#include <QLabel>
#include <string>

#include "../common/panel_bench.h"
#include "firmware/device_table.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel::test {

class SyaBench : public PanelBench<TSYA_Panel> {
  public:
    explicit SyaBench(const std::vector<emu::DeviceConfig>& units)
        : PanelBench(units, [](QWidget* owner, PanelUnits units, QComboBox* devices, PanelHost& host) {
              // the main window's connector picture, handed to the panel (panel->GPIImage)
              return new TSYA_Panel(owner, units, devices, new QLabel(owner), host);
          }) {}

    // One read phase of the selected unit, handed its own three numbers.
    bool Poll() {
        const MultiviewerModel mv = Row().mv;
        return PollWith(mv.windows, mv.model, mv.rev);
    }
    // Sets unit registers (as the unit's own buttons would) and polls.
    void SetAndPoll(uint32_t address, const std::vector<uint8_t>& bytes) {
        Unit().SetRegisters(address, bytes);
        Poll();
    }
};

}  // namespace vantrel::test
