// The demo bench's RV-TWINE as the program meets it: the panel shows the bench file's settings, and
// three changes reach the unit as exactly their register writes, in the unit's saved register block
// and in its pin capture file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emulator/bench_file.h"
#include "emulator/in_process.h"
#include "link/staging.h"
#include "panels/converter/zna_layout.h"
#include "zna_bench_fixture.h"
#include "../../common/file_bytes.h"
#include "../../common/demo_bench.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using test_common::ReadFileBytes;

Bytes Frame(uint32_t address, const Bytes& bytes) {
    return staging::TwoWireWriteFrame(address, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(ZnaDemoBench, TwineShowsTheBenchAndWritesExactlyWhatIsChanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    test_common::CopyDemoBench(VANTREL_DEMO_BENCH, root);
    Bytes before;
    {
        VirtualClock clock;
        emu::BenchSession session(clock, root / "devices.bench", root / "captures");
        RecordingStatus status;
        UnitSession units(clock);
        TUSB usb(status, clock, units, emu::InProcessLibrary(session.bench()));
        TestHost host;
        QWidget window;
        auto* devices = new QComboBox(&window);
        auto* panel = new TZNA_Panel(&window, {units, usb}, devices, host);
        ScanResult scan;
        usb.USB_Find_Devices(false, scan);
        units.DevInfo = scan.units;
        units.NumDevices = scan.count;
        for (uint32_t i = 0; i < units.NumDevices; ++i) devices->addItem(units.DevInfo[i].Serial);
        ASSERT_STREQ(units.DevInfo[0].Serial, "ZNA10234");
        devices->setCurrentIndex(0);
        units.Flags.Pause_Ack = true;
        auto poll = [&] {
            ASSERT_EQ(usb.FPGA_READ_BYTES(0, units.rx_reg.data(), 0, kRegisterBlockSize, true), READ_DONE);
            ASSERT_TRUE(panel->UpdateControls(0, UnitVersionOf("ZNA10234")));
        };
        poll();
        before = session.bench().At(0).Block();

        // every TWINE tab, with the bench file's values
        for (int t = 0; t < 8; ++t) EXPECT_TRUE(panel->MainTabControl->isTabVisible(t)) << t;
        auto find = [&](const char* name) { return panel->MainTabControl->findChild<QWidget*>(name); };
        auto combo = [&](const char* name) { return qobject_cast<QComboBox*>(find(name))->currentIndex(); };
        auto check = [&](const char* name) { return qobject_cast<QCheckBox*>(find(name))->isChecked(); };
        auto bar = [&](const char* name) { return qobject_cast<TComboTrackBar*>(find(name))->Value(); };
        auto radio = [&](const char* name, int i) {
            return panel->MainTabControl->findChild<QRadioButton*>(QString("%1[%2]").arg(name).arg(i))
                ->isChecked();
        };
        EXPECT_EQ(panel->Status_CustomNameEdit->text(), "Studio A");
        EXPECT_EQ(panel->Status_FirmwareVersionEdit->text(), "1.7");
        EXPECT_EQ(combo("Control_HO_Type_ComboBox"), 2);
        EXPECT_TRUE(radio("Control_SO_Source_RadioButtons", 2));
        EXPECT_TRUE(radio("Control_Overlay_RadioButtons", 3));
        EXPECT_TRUE(radio("Control_OUT_3G_B_RadioButtons", 1));
        EXPECT_EQ(combo("Scaling_DUCFormatComboBox"), 7);
        EXPECT_EQ(bar("Scaling_DUC_TH1_ComboTrackBar"), 128);
        EXPECT_EQ(combo("Audio_SDI_Pair8_ComboBox"), 7);
        EXPECT_EQ(combo("Audio_HDMI_Pair2_ComboBox"), 1);
        EXPECT_TRUE(check("Setup_AutoSaveCheckBox"));
        EXPECT_EQ(combo("Setup_LCDOffTimeComboBox"), 2);
        EXPECT_EQ(combo("Text_OSFormatForegroundComboBox"), 8);
        EXPECT_EQ(combo("Text_UMDForegroundComboBox"), 8);
        EXPECT_EQ(combo("Graticules_SafeActionColourComboBox"), 8);
        EXPECT_EQ(combo("Graticules_SafeTitleColourComboBox"), 1);
        EXPECT_EQ(combo("Graticules_CentreCrossColourComboBox"), 0);
        EXPECT_EQ(bar("Graticules_SA_XE_ComboTrackBar"), 95);
        EXPECT_EQ(combo("AudioMeters_StyleComboBox"), 1);
        EXPECT_EQ(combo("AudioMeters_TransparencyComboBox"), 1);
        EXPECT_EQ(combo("AudioMeters_BarScaleComboBox"), 3);
        EXPECT_EQ(bar("AudioMeters_THICKNESS_ComboTrackBar"), 8);
        EXPECT_EQ(bar("AudioMeters_Yellow_ComboTrackBar"), 18);
        EXPECT_EQ(combo("Scaling_TPG_Pattern_ComboBox"), 3);
        EXPECT_EQ(panel->Text_UMDEdit->text(), "STUDIO A");

        // the three changes
        qobject_cast<QComboBox*>(find("Control_HO_Type_ComboBox"))->setCurrentIndex(5);
        panel->Graticules_LB_Button->click();
        panel->Text_UMDEdit->setText("NEWS 1");
        QTest::keyClick(panel->Text_UMDEdit, Qt::Key_Return);
        poll();
        EXPECT_EQ(combo("Control_HO_Type_ComboBox"), 5);
        EXPECT_EQ(bar("Graticules_SA_XS_ComboTrackBar"), 17.5);
        EXPECT_EQ(panel->Text_UMDEdit->text(), "NEWS 1");
        session.SaveChanged();
        delete panel;
    }

    const Bytes umd = {'N', 'E', 'W', 'S', ' ', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // the saved register block differs from the start exactly at the written bytes
    Bytes expected = before;
    expected[48] = 5;
    const Bytes sa = {35, 10, 165, 190}, st = {45, 20, 155, 180};
    std::copy(sa.begin(), sa.end(), expected.begin() + 81);
    std::copy(st.begin(), st.end(), expected.begin() + 86);
    std::copy(umd.begin(), umd.end(), expected.begin() + 192);
    const Bytes saved = ReadFileBytes(root / "state" / "ZNA10234" / "registers.bin");
    ASSERT_GE(saved.size(), 512u);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 512), expected);

    // the capture holds the four write frames, in order
    const Bytes capture = ReadFileBytes(root / "captures" / "ZNA10234.pins");
    auto at = capture.begin();
    for (const auto& [address, bytes] :
         std::vector<std::pair<uint32_t, Bytes>>{{48, {5}}, {81, sa}, {86, st}, {192, umd}}) {
        const Bytes frame = Frame(address, bytes);
        at = std::search(at, capture.end(), frame.begin(), frame.end());
        ASSERT_NE(at, capture.end()) << "write at " << address;
        at += static_cast<std::ptrdiff_t>(frame.size());
    }
}

}  // namespace
}  // namespace vantrel::test
