// An extended converter panel on the bench (the framework's panel fixture), handed each unit's variant
// number from the device table as the main window hands it. Write frames are matched on the unit's own
// bus: two-wire or four-line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../common/panel_bench.h"
#include "firmware/device_table.h"
#include "link/staging.h"
#include "panels/extended/yra_panel.h"

namespace vantrel::test {

inline uint8_t YraUnitVersionOf(const std::string& serial) {
    const DeviceRow* row = FindDevice(serial);
    if (!row || row->family != PanelFamily::Extended) {
        ADD_FAILURE() << serial << " is no extended converter";
        return 255;
    }
    return row->unit_version;
}

// The pin bytes of one register write as the unit with this serial receives it.
inline std::vector<uint8_t> WriteFrameFor(const std::string& serial, uint32_t address,
                                          const std::vector<uint8_t>& bytes) {
    const DeviceRow* row = FindDevice(serial);
    const auto n = static_cast<uint32_t>(bytes.size());
    return row && row->bus == BusKind::FourLine ? staging::FourLineWriteFrame(address, bytes.data(), n)
                                                : staging::TwoWireWriteFrame(address, bytes.data(), n);
}

class YraBench : public PanelBench<TYRA_Panel> {
  public:
    using PanelBench::PanelBench;

    std::string Serial() { return session->DevInfo[Selected()].Serial; }
    bool Poll() { return PollWith(YraUnitVersionOf(Serial())); }

    // Sets unit registers (as the unit's own buttons would) and polls.
    void SetAndPoll(uint32_t address, const std::vector<uint8_t>& bytes) {
        Unit().SetRegisters(address, bytes);
        Poll();
    }

    // Since Watch(): exactly these register writes reached the unit, one frame each, in this order.
    void ExpectWritesOnBus(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& writes) {
        EXPECT_EQ(FramesSinceWatch(), writes.size());
        const std::vector<uint8_t> capture = Unit().Capture();
        auto at = capture.begin();
        for (const auto& [address, bytes] : writes) {
            const std::vector<uint8_t> frame = WriteFrameFor(Serial(), address, bytes);
            at = std::search(at, capture.end(), frame.begin(), frame.end());
            ASSERT_NE(at, capture.end()) << "no write frame at address " << address;
            at += static_cast<std::ptrdiff_t>(frame.size());
        }
    }
};

}  // namespace vantrel::test
