// The demo bench's multiviewers as the program meets them: each model shows its tabs, window rows and
// input formats, and a routing choice, an output choice and an "All On" button reach the unit as
// exactly their register writes, in the unit's saved register block and in its pin capture file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emulator/bench_file.h"
#include "emulator/in_process.h"
#include "emulator/parts/serial_flash.h"
#include "link/staging.h"
#include "panels/multiviewer/sya_layout_flash.h"
#include "panels/multiviewer/sya_layout_rom.h"
#include "panels/multiviewer/sya_panel_layout.h"
#include "sya_bench_fixture.h"
#include "../../common/file_bytes.h"
#include "../../common/demo_bench.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using test_common::ReadFileBytes;

// The demo bench file copied into a scratch folder, its session, the link and the panel over it.
class DemoBench {
  public:
    DemoBench() {
        root = dir.path().toStdString();
        test_common::CopyDemoBench(VANTREL_DEMO_BENCH, root);
        session = std::make_unique<emu::BenchSession>(clock, root / "devices.bench", root / "captures");
        units = std::make_unique<UnitSession>(clock);
        usb = std::make_unique<TUSB>(status, clock, *units, emu::InProcessLibrary(session->bench()));
        devices = new QComboBox(&window);
        gpi = new QLabel(&window);
        panel = new TSYA_Panel(&window, {*units, *usb}, devices, gpi, host);
        ScanResult scan;
        usb->USB_Find_Devices(false, scan);
        units->DevInfo = scan.units;
        units->NumDevices = scan.count;
        for (uint32_t i = 0; i < units->NumDevices; ++i) devices->addItem(units->DevInfo[i].Serial);
        units->Flags.Pause_Ack = true;
    }
    // Selects the unit and runs one read phase with its three numbers.
    bool Select(const std::string& serial) {
        const int i = devices->findText(QString::fromStdString(serial));
        EXPECT_GE(i, 0) << serial;
        devices->setCurrentIndex(i);
        return Poll();
    }
    bool Poll() {
        const uint32_t i = uint32_t(std::max(devices->currentIndex(), 0));
        EXPECT_EQ(usb->FPGA_READ_BYTES(i, units->rx_reg.data(), 0, kRegisterBlockSize, true), READ_DONE);
        const MultiviewerModel mv = FindDevice(units->DevInfo[i].Serial)->mv;
        return panel->UpdateControls(i, mv.windows, mv.model, mv.rev);
    }
    int WindowRows() const {
        int rows = 0;
        for (QComboBox* c : panel->Routing_WindowSourceComboBox) rows += c->isHidden() ? 0 : 1;
        return rows;
    }

    QTemporaryDir dir;
    fs::path root;
    VirtualClock clock;
    std::unique_ptr<emu::BenchSession> session;
    RecordingStatus status;
    std::unique_ptr<UnitSession> units;
    std::unique_ptr<TUSB> usb;
    TestHost host;
    QWidget window;
    QComboBox* devices = nullptr;
    QLabel* gpi = nullptr;
    TSYA_Panel* panel = nullptr;
};

struct DemoCase {
    const char* serial;
    int windows;
    bool grat, flip, gpi;
    int output_type_rows;  // "HDMI Output n Type" rows shown
    const char* input1;    // Status tab, input 1
};

class SyaDemo : public ::testing::TestWithParam<DemoCase> {};

TEST_P(SyaDemo, ShowsTheModel) {
    const DemoCase& c = GetParam();
    DemoBench d;
    ASSERT_TRUE(d.dir.isValid());
    ASSERT_TRUE(d.Select(c.serial));
    TSYA_Panel& p = *d.panel;
    EXPECT_TRUE(p.MainTabControl->isEnabled());
    EXPECT_EQ(d.WindowRows(), c.windows);
    EXPECT_EQ(p.MainTabControl->isTabVisible(sya::kGraticulesTab), c.grat);
    EXPECT_EQ(p.MainTabControl->isTabVisible(sya::kFlipTab), c.flip);
    EXPECT_EQ(p.MainTabControl->isTabVisible(sya::kGPITab), c.gpi);
    int types = 0;
    for (int k = 0; k < 4; ++k) types += p.Control_Labels[size_t(k)]->isHidden() ? 0 : 1;
    EXPECT_EQ(types, c.output_type_rows);
    EXPECT_EQ(p.Status_InputStatusEdits[0]->text(), c.input1);
}

INSTANTIATE_TEST_SUITE_P(
    Units, SyaDemo,
    ::testing::Values(DemoCase{"SYA20117", 6, true, false, true, 1, "HD 1920x1080i59.94"},
                      DemoCase{"UJA40512", 9, true, false, false, 0, "Unlocked"},
                      DemoCase{"GEA10033", 4, false, true, false, 4, "HD 1920x1080i59.94"},
                      DemoCase{"HNA30021", 16, true, false, true, 1, "HD 1920x1080i59.94"},
                      DemoCase{"JUC10044", 4, false, true, true, 1, "HD 1920x1080i59.94"}),
    [](const auto& info) { return std::string(info.param.serial); });

TEST(SyaDemoBench, DemoUnitsShowTheirSettings) {
    DemoBench d;
    ASSERT_TRUE(d.Select("HNA30021"));
    TSYA_Panel& p = *d.panel;
    EXPECT_EQ(p.Status_CustomNameEdit->text(), "Main Gallery");
    EXPECT_EQ(p.Status_InputStatusEdits[6]->text(), "3G-A 1920x1080p60");
    EXPECT_EQ(p.UMDs_TextEdit[15]->text(), "PGM");
    EXPECT_EQ(p.GPI_ConfigComboBox->currentIndex(), 1);
    EXPECT_EQ(p.GPI_PinDescLabels[17]->text(), "Window 15 Tally Red");
    ASSERT_TRUE(d.Select("GEA10033"));
    EXPECT_TRUE(d.panel->MainTabControl->findChild<QCheckBox*>("Flip_HF_CheckBox[2]")->isChecked());
    EXPECT_EQ(d.panel->MainTabControl->findChild<QComboBox*>("Control_HO_Type_ComboBox[3]")->currentIndex(), 6);
    ASSERT_TRUE(d.Select("JUC10044"));
    EXPECT_TRUE(d.panel->MainTabControl->findChild<QCheckBox*>("Control_TPG_EN_CheckBox")->isChecked());
    EXPECT_EQ(d.panel->MainTabControl->findChild<QComboBox*>("Control_TPG_Pattern_ComboBox")->currentText(),
              "4. Bars 75/0/75/0");
    EXPECT_EQ(d.panel->MainTabControl->findChild<QComboBox*>("Control_Test_Audio_ComboBox")->currentIndex(), 1);
}

// Every demo multiviewer comes as from the factory: the layout editor, reading the unit's flash as the
// panel does when the unit is selected (mode 1920x1080, all windows, layout 1), shows the factory layout
// worked out by hand, and no note. SD outputs 4:3, gap 2 (the editor's defaults); the RV-FOLD 3 keeps
// its layouts at 300000h.
struct FactoryWindow {
    int window;  // 1-based
    uint32_t q_x, q_y, q_w, q_h, umd_x, umd_y;
    uint8_t umd_s, tally_s;
};
struct FactoryCase {
    const char* serial;
    uint32_t windows;
    std::vector<FactoryWindow> expected;
};

TEST(SyaDemoBench, EveryMultiviewerStartsWithItsFactoryLayouts) {
    const FactoryCase cases[] = {
        // 2 x 2 of 960 x 540: UMDs 512 wide (size 32) at x + 224, 32 above y + 513
        {"GEA10033", 4, {{1, 0, 0, 960, 540, 224, 481, 2, 31}, {4, 960, 540, 960, 540, 1184, 1021, 2, 31}}},
        {"JUC10044", 4, {{1, 0, 0, 960, 540, 224, 481, 2, 31}, {2, 960, 0, 960, 540, 1184, 481, 2, 31}}},
        // 6 windows: two of 960 x 720 on top, four of 480 x 360 below (UMDs size 16 at x + 112)
        {"SYA20117", 6, {{1, 0, 0, 960, 720, 224, 652, 2, 31}, {3, 0, 720, 480, 360, 112, 1046, 1, 15}}},
        // 4 x 4 of 480 x 270: UMDs size 16, 16 above y + 256
        {"HNA30021", 16, {{1, 0, 0, 480, 270, 112, 240, 1, 15}, {16, 1440, 810, 480, 270, 1552, 1050, 1, 15}}},
    };
    DemoBench d;
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.serial);
        ASSERT_TRUE(d.Select(c.serial));
        const TSYA_LayoutEditor& editor = *d.panel->LayoutEditor;
        ASSERT_TRUE(editor.LastRead().Is(3, c.windows, 0));
        EXPECT_FALSE(editor.Blank());
        EXPECT_EQ(editor.Layouts_NoteLabel->text(), "");
        for (const FactoryWindow& w : c.expected) {
            SCOPED_TRACE(w.window);
            const SYA_LAYOUT_TYPE& r = editor.SYA_layout[size_t(w.window - 1)];
            EXPECT_EQ(r.q_x, w.q_x);
            EXPECT_EQ(r.q_y, w.q_y);
            EXPECT_EQ(r.q_w, w.q_w);
            EXPECT_EQ(r.q_h, w.q_h);
            EXPECT_EQ(r.umd_x, w.umd_x);
            EXPECT_EQ(r.umd_y, w.umd_y);
            EXPECT_EQ(r.umd_s, w.umd_s);
            EXPECT_EQ(r.tally_s, w.tally_s);
            EXPECT_EQ(editor.Layouts_Windows_X_ComboTrackBar[size_t(w.window - 1)]->Value(), w.q_x);
        }
    }
}

TEST(SyaDemoBench, RoutingOutputSelectAndAllOnWriteExactlyTheirRegisters) {
    const std::string serial = "SYA20117";
    Bytes before;
    std::unique_ptr<DemoBench> d = std::make_unique<DemoBench>();
    ASSERT_TRUE(d->Select(serial));
    emu::Device& unit = *d->session->bench().Find(serial);
    before = unit.Block();
    // window 3's source: the low nibble of byte 57, window 4's (high nibble 3) kept
    d->panel->Routing_WindowSourceComboBox[2]->setCurrentIndex(5);
    // output select "Window 3"
    d->panel->MultiView_OutputSelectComboBox->setCurrentIndex(3);
    d->panel->UMDs_All_On_Button->click();
    ASSERT_TRUE(d->Poll());
    EXPECT_EQ(d->panel->Routing_WindowSourceComboBox[2]->currentIndex(), 5);
    EXPECT_EQ(d->panel->MultiView_OutputSelectComboBox->currentIndex(), 3);
    d->session->SaveChanged();
    const fs::path root = d->root;
    const QString keep = d->dir.path();
    d->dir.setAutoRemove(false);
    d.reset();

    Bytes expected = before;
    expected[57] = 0x35;
    expected[49] = 5;
    expected[99] = 0xFF;
    expected[100] = 0xFF;
    const Bytes saved = ReadFileBytes(root / "state" / serial / "registers.bin");
    ASSERT_GE(saved.size(), 512u);
    EXPECT_EQ(Bytes(saved.begin() + 6, saved.begin() + 512), Bytes(expected.begin() + 6, expected.end()));

    const Bytes capture = ReadFileBytes(root / "captures" / (serial + ".pins"));
    auto at = capture.begin();
    for (const auto& [address, bytes] :
         std::vector<std::pair<uint32_t, Bytes>>{{57, {0x35}}, {49, {5}}, {99, {0xFF, 0xFF}}}) {
        const Bytes frame = staging::TwoWireWriteFrame(address, bytes.data(), uint32_t(bytes.size()));
        at = std::search(at, capture.end(), frame.begin(), frame.end());
        ASSERT_NE(at, capture.end()) << "write at " << address;
        at += static_cast<std::ptrdiff_t>(frame.size());
    }
    fs::remove_all(keep.toStdString());
}

}  // namespace
}  // namespace vantrel::test
