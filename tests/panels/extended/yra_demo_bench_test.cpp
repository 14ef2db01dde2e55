// The demo bench's 12G-TWINE as the program meets it: the panel shows the bench file's settings on its
// tabs, and two changes (genlock "If Present", a 4:3 image aspect) reach the unit as exactly their
// register writes, in the unit's saved register block and in its four-line pin capture; the 4:3 image
// aspect also redraws the preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emulator/bench_file.h"
#include "emulator/in_process.h"
#include "yra_bench_fixture.h"
#include "../../common/file_bytes.h"
#include "../../common/demo_bench.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using test_common::ReadFileBytes;

QImage Painted(const yra::PreviewScene& scene) {
    QImage image(QSize(int(scene.width), int(scene.height)), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    yra::PaintAspectPreview(painter, scene);
    return image;
}

TEST(YraDemoBench, TwelveGigTwineShowsTheBenchAndWritesExactlyWhatIsChanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    test_common::CopyDemoBench(VANTREL_DEMO_BENCH, root);
    const char* kSerial = "YRB3A0F2";
    Bytes before;
    // byte 37 after "4:3 (1.333)" (image aspect 1, bits 0-4) with the unit's Fit mode (0, bits 5-7)
    constexpr uint8_t aspect_byte = 0x01;
    {
        VirtualClock clock;
        emu::BenchSession session(clock, root / "devices.bench", root / "captures");
        RecordingStatus status;
        UnitSession units(clock);
        TUSB usb(status, clock, units, emu::InProcessLibrary(session.bench()));
        TestHost host;
        QWidget window;
        auto* devices = new QComboBox(&window);
        auto* panel = new TYRA_Panel(&window, {units, usb}, devices, host);
        ScanResult scan;
        usb.USB_Find_Devices(false, scan);
        units.DevInfo = scan.units;
        units.NumDevices = scan.count;
        int unit = -1;
        for (uint32_t i = 0; i < units.NumDevices; ++i) {
            devices->addItem(units.DevInfo[i].Serial);
            if (std::string(units.DevInfo[i].Serial) == kSerial) unit = int(i);
        }
        ASSERT_GT(unit, 0);
        ASSERT_TRUE(units.DevInfo[unit].QPI_PRESENT);
        devices->setCurrentIndex(unit);
        units.Flags.Pause_Ack = true;
        auto poll = [&] {
            ASSERT_EQ(usb.FPGA_READ_BYTES(unit, units.rx_reg.data(), 0, kRegisterBlockSize, true), READ_DONE);
            ASSERT_TRUE(panel->UpdateControls(unit, YraUnitVersionOf(kSerial)));
        };
        panel->Aspect_Current_Input_Output_CheckBox->setChecked(true);  // the preview follows the unit
        poll();
        before = session.bench().At(unit).Block();

        // the ten tabs; the 12G-TWINE shows all but the three overlay tabs of the 3G-only units
        ASSERT_EQ(panel->MainTabControl->count(), 10);
        const bool shown[10] = {true, true, true, true, true, false, false, false, true, true};
        for (int t = 0; t < 10; ++t) EXPECT_EQ(panel->MainTabControl->isTabVisible(t), shown[t]) << t;
        auto find = [&](const char* name) { return panel->MainTabControl->findChild<QWidget*>(name); };
        auto combo = [&](const char* name) { return qobject_cast<QComboBox*>(find(name))->currentIndex(); };
        auto check = [&](const char* name) { return qobject_cast<QCheckBox*>(find(name))->isChecked(); };
        auto bar = [&](const char* name) { return qobject_cast<TComboTrackBar*>(find(name))->Value(); };
        auto button = [&](const char* name, int i) {
            return panel->MainTabControl->findChild<QRadioButton*>(QString("%1[%2]").arg(name).arg(i));
        };
        EXPECT_EQ(panel->Status_CustomNameEdit->text(), "Edit Suite 2");
        EXPECT_EQ(panel->Status_FirmwareVersionEdit->text(), "1.5");
        EXPECT_EQ(panel->Status_SI_StatusEdit->text(), "12G 3840x2160p50");
        EXPECT_EQ(panel->Status_HI_StatusEdit->text(), "3G-A 1920x1080p50");
        EXPECT_EQ(panel->Status_HI_TypeEdit->text(), "12-bit YCbCr 4:2:2 / ITU-R BT.709");
        EXPECT_EQ(panel->Status_GI_StatusEdit->text(), "HD 1920x1080i50");
        EXPECT_EQ(combo("Control_HO_Type_ComboBox"), 1);
        EXPECT_TRUE(button("Control_SO_Source_RadioButtons", 2)->isChecked());
        EXPECT_TRUE(button("Control_HO_Source_RadioButtons", 1)->isChecked());
        EXPECT_TRUE(button("Control_DUC_Genlock_Enable_RadioButtons", 0)->isChecked());
        EXPECT_TRUE(button("Control_OUT_3G_B_RadioButtons", 1)->isChecked());
        EXPECT_TRUE(check("Control_Loop_Enable_CheckBox"));
        EXPECT_EQ(combo("Scaling_DUCFormatComboBox"), 53);
        EXPECT_TRUE(check("Scaling_PSFINEnableCheckBox"));
        EXPECT_EQ(combo("Scaling_DUC_HF_ComboBox"), 2);
        EXPECT_EQ(bar("Scaling_DUC_TH1_ComboTrackBar"), 128);
        EXPECT_TRUE(check("Scaling_DUC_H_FLIP_EN_CheckBox"));
        EXPECT_EQ(combo("Scaling_TPG_Pattern_ComboBox"), 12);
        EXPECT_EQ(combo("Scaling_SO_Test_Audio_ComboBox"), 1);
        EXPECT_EQ(combo("Aspect_SD_Input_ComboBox"), 2);
        EXPECT_EQ(combo("Aspect_IM_ComboBox"), 9);  // the SDI input's 3840x2160
        EXPECT_EQ(combo("Aspect_OM_ComboBox"), 9);  // output format 53
        EXPECT_EQ(combo("Audio_SDI_Pair2_ComboBox"), 1);
        EXPECT_EQ(combo("Audio_HDMI_Pair4_ComboBox"), 3);
        EXPECT_TRUE(button("Colour_HI_CS_VESA_RadioButtons", 1)->isChecked());
        EXPECT_TRUE(button("Colour_HO_RGB_Full_RadioButtons", 1)->isChecked());
        EXPECT_TRUE(button("Colour_SO_CS_UD_RadioButtons", 1)->isChecked());
        EXPECT_TRUE(button("Colour_HO_CS_3G_RadioButtons", 1)->isChecked());
        EXPECT_TRUE(check("Setup_AutoSaveCheckBox"));
        EXPECT_EQ(combo("Setup_ReturnToStatusTimeComboBox"), 3);

        // the two changes
        button("Control_DUC_Genlock_Enable_RadioButtons", 1)->setChecked(true);  // "If Present"
        const yra::YRA_ASPECT_CONVERT_TYPE fit = panel->acv;
        panel->Aspect_IA_ComboBox->setCurrentIndex(1);  // "4:3 (1.333)"
        // redrawn at once: a 4:3 picture pillarboxed in the 3840x2160 raster
        EXPECT_EQ(panel->acv.in_image_aspect, 1);
        EXPECT_EQ(panel->acv.in_im_nc_w, 2880u);
        EXPECT_NE(panel->acv.out_im_w, fit.out_im_w);
        EXPECT_EQ(panel->Aspect_In_Rectangle->grab().toImage().convertToFormat(QImage::Format_ARGB32),
                  Painted(yra::AspectInPreview(panel->acv)));
        EXPECT_EQ(panel->Aspect_Out_Rectangle->grab().toImage().convertToFormat(QImage::Format_ARGB32),
                  Painted(yra::AspectOutPreview(panel->acv)));
        poll();
        EXPECT_TRUE(button("Control_DUC_Genlock_Enable_RadioButtons", 1)->isChecked());
        EXPECT_EQ(combo("Aspect_IA_ComboBox"), 1);
        session.SaveChanged();
        delete panel;
    }

    // the saved register block differs from the start exactly at the written bytes
    Bytes expected = before;
    expected[51] = 0x08;  // genlock use 1 in bits 3-4
    expected[37] = aspect_byte;
    const Bytes saved = ReadFileBytes(root / "state" / kSerial / "registers.bin");
    ASSERT_GE(saved.size(), 512u);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 512), expected);

    // the four-line capture holds the two write frames, in order
    const Bytes capture = ReadFileBytes(root / "captures" / (std::string(kSerial) + ".pins"));
    auto at = capture.begin();
    for (const auto& [address, bytes] : std::vector<std::pair<uint32_t, Bytes>>{{51, {0x08}}, {37, {aspect_byte}}}) {
        const Bytes frame = WriteFrameFor(kSerial, address, bytes);
        at = std::search(at, capture.end(), frame.begin(), frame.end());
        ASSERT_NE(at, capture.end()) << "write at " << address;
        at += static_cast<std::ptrdiff_t>(frame.size());
    }
}

}  // namespace
}  // namespace vantrel::test
