// The layout editor on a small host of its own, talking to a VGRD-6W on the in-process bench with its
// serial flash holding the factory layouts; the host's selection (mode, windows, layout) is the fixture's.
#pragma once

#include <vector>

#include "../../common/panel_test_host.h"
#include "../../link/flash/flash_fixture.h"
#include "panels/multiviewer/sya_layout_editor.h"
#include "session/unit_session.h"
#include "panels/multiviewer/sya_layout_rom.h"

namespace vantrel::sya_fixture {

constexpr const char* kSya = "SYA20001";  // VGRD-6W, 64 KiB sectors
constexpr uint32_t kNumWindows = 6;

class LayoutEditorFixture : public FlashTest {
  protected:
    // `shown_windows`: the window count selected at the start.
    explicit LayoutEditorFixture(uint32_t shown_windows) : windows(shown_windows) {}

    void SetUp() override {
        AddBoard(kSya);
        StartLink();
        // The window's list is the link's; no worker: the link counts as paused.
        session.DevInfo = usb->Units().DevInfo;
        session.NumDevices = usb->Units().NumDevices;
        session.Flags.Pause_Ack = true;
        ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, 0, false, kNumWindows, true, 2, false, false, false));
        TSYA_LayoutEditor::Host h;
        h.selected_device = [] { return 0u; };
        h.mode = [this] { return mode; };
        h.windows = [this] { return windows; };
        h.layout = [this] { return layout; };
        h.model = [this] { return model; };
        h.dev_loading = [] { return false; };
        h.tab_enabled = [] { return true; };
        h.panel_enable = [this](bool e) {
            enables.push_back(e);
            EXPECT_TRUE(session.Busy().CommandRunning()) << "the panel is switched while the write runs as a command";
        };
        h.select = [this](uint32_t m, uint32_t w, uint32_t l) { mode = m, windows = w, layout = l; };
        editor = new TSYA_LayoutEditor(&page, {session, *usb}, host, h, QRectF(0, 0, 700, 360));
        page.resize(720, 420);
    }

    std::vector<uint8_t> FlashRange(uint32_t address, uint32_t n) {
        const std::vector<uint8_t>& m = FlashOf(kSya).Memory();
        return {m.begin() + address, m.begin() + address + n};
    }
    std::vector<uint8_t> Area() { return FlashRange(kSyaLayoutBase, SYA_LayoutAreaSize(kNumWindows)); }

    // The user types a number into a bar and presses Enter.
    static void Commit(TComboTrackBar* bar, double value) {
        bar->SetValue(value);
        emit bar->Change();
    }

    UnitSession session{clock};
    uint32_t mode = 3;
    uint32_t windows;
    uint32_t layout = 0;
    TSYA_LayoutEditor::Model model{kNumWindows, false, false, false, false};
    test_common::TestHost host;
    std::vector<bool> enables;  // what the editor asked of the panel, in order
    QWidget page;
    TSYA_LayoutEditor* editor = nullptr;
};

}  // namespace vantrel::sya_fixture
