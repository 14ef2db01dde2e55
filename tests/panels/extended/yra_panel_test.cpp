// The extended converter panel against units on the bench: what each variant shows, how each kind of
// register encoding reaches a control and goes back to the unit, the input status texts, and the Aspect
// tab's lists and previews.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <tuple>

#include "panels/common/design_geometry.h"
#include "panels/extended/yra_layout.h"
#include "yra_bench_fixture.h"

namespace vantrel::test {
namespace {

using Bytes = std::vector<uint8_t>;

emu::DeviceConfig Unit(const char* serial) {
    return {.serial = serial};
}

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// --- variants ---

struct VariantCase {
    const char* serial;
    std::array<bool, 10> tabs;
    bool status_type_and_genlock;  // Status rows 4 and 5
    bool genlock_use, overlays;    // Control rows 5 and 7
    int formats, input_modes, output_modes;
};

TEST(YraPanelVariants, EachUnitShowsItsTabsRowsAndLists) {
    //                        Sta  Ctl  Scl  Asp  Aud  Met  Grt  Txt  Col  Set
    const VariantCase cases[] = {
        {"YRA00001", {true, true, true, true, true, false, false, false, true, true}, true, true, false, 57, 72, 11},
        {"YRB00001", {true, true, true, true, true, false, false, false, true, true}, true, true, false, 57, 72, 11},
        {"RHD00001", {true, true, true, true, true, true, true, true, false, true}, false, false, true, 41, 54, 9},
        {"RHE00001", {true, true, true, true, true, true, true, true, false, true}, false, false, true, 41, 54, 9},
        {"RHF00001", {true, true, true, true, true, true, true, true, false, true}, false, false, true, 41, 54, 9},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.serial);
        YraBench b({Unit(c.serial)});
        ASSERT_TRUE(b.Poll());
        TYRA_Panel& p = *b.panel;
        ASSERT_EQ(p.MainTabControl->count(), 10);
        for (int t = 0; t < 10; ++t) {
            EXPECT_EQ(p.MainTabControl->widget(t)->objectName(), Q(yra::kTabs[t].name));
            EXPECT_EQ(p.MainTabControl->isTabVisible(t), c.tabs[t]) << yra::kTabs[t].name;
        }
        EXPECT_EQ(p.MainTabControl->tabText(yra::kScalingTab), "Scaling/TPG");
        EXPECT_EQ(!p.Status_Labels[4]->isHidden(), c.status_type_and_genlock);
        EXPECT_EQ(!p.Status_GI_StatusEdit->isHidden(), c.status_type_and_genlock);
        EXPECT_EQ(!p.Control_Labels[5]->isHidden(), c.genlock_use);
        EXPECT_TRUE(p.Control_Labels[6]->isHidden());  // only the variant no code selects
        EXPECT_EQ(!p.Control_Labels[7]->isHidden(), c.overlays);
        EXPECT_EQ(b.Find<QComboBox>("Scaling_DUCFormatComboBox")->count(), c.formats);
        EXPECT_EQ(p.Aspect_IM_ComboBox->count(), c.input_modes);
        EXPECT_EQ(p.Aspect_OM_ComboBox->count(), c.output_modes);
        // rows 5 to 7 that are shown follow row 4 without gaps: the loop check box is always the
        // ninth row shown, and its label is on the same line
        const float loop_y = DesignRect(p.Control_Labels[10]).y();
        EXPECT_EQ(loop_y, RowGeometry::Y(8)) << "rows after row 4 restacked";
        EXPECT_EQ(DesignRect(b.Find<QCheckBox>("Control_Loop_Enable_CheckBox")).y(), loop_y);
    }
}

TEST(YraPanelVariants, UnitVersionsWithoutACodeNeverEnableThePanel) {
    YraBench b({Unit("YRB00001")});
    for (uint8_t v : {2, 3, 4, 8, 255}) {
        EXPECT_FALSE(b.PollWith(v)) << int(v);
        EXPECT_FALSE(b.panel->MainTabControl->isEnabled());
        EXPECT_EQ(b.panel->Status_FirmwareVersionEdit->text(), "1.5, UPDATE REQUIRED!");
    }
}

// --- register -> control -> register ---

struct EncodingCase {
    const char* what;
    const char* control;
    uint16_t address;
    uint8_t held;   // byte the unit holds
    int shown;      // item / button index or check state the control shows for it
    int chosen;     // what the user picks
    uint8_t wrote;  // the one byte written for it
};

// Picks `value` on the control the way the user does.
void Choose(YraBench& b, const char* control, int value) {
    if (auto* combo = b.panel->MainTabControl->findChild<QComboBox*>(control)) {
        combo->setCurrentIndex(value);
    } else if (auto* check = b.panel->MainTabControl->findChild<QCheckBox*>(control)) {
        check->setChecked(value != 0);
    } else {
        const auto radios = b.Radios(control);
        ASSERT_LT(size_t(value), radios.size()) << control;
        radios[value]->setChecked(true);
    }
}

int Shown(YraBench& b, const char* control) {
    if (auto* combo = b.panel->MainTabControl->findChild<QComboBox*>(control)) return combo->currentIndex();
    if (auto* check = b.panel->MainTabControl->findChild<QCheckBox*>(control)) return check->isChecked();
    const auto radios = b.Radios(control);
    for (size_t i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked()) return int(i);
    return -1;
}

TEST(YraPanelRegisters, EachEncodingShowsTheUnitAndWritesExactlyItsBits) {
    const EncodingCase cases[] = {
        {"genlock use keeps bits 0-2 and 5-7", "Control_DUC_Genlock_Enable_RadioButtons", 51, 0xE7, 0, 1, 0xEF},
        {"genlock use 3 shows Always", "Control_DUC_Genlock_Enable_RadioButtons", 51, 0x18, 2, 0, 0x00},
        {"scaler reference keeps the genlock bits", "Control_DUC_Ref_RadioButtons", 51, 0x59, 0, 3, 0x5F},
        {"VESA colour space 3 shows 601", "Colour_HI_CS_VESA_RadioButtons", 33, 0xFF, 0, 2, 0xFB},
        {"colour space bit", "Colour_SO_CS_UD_RadioButtons", 112, 0x01, 0, 1, 0x03},
        {"use-always bit", "Colour_SI_CS_3G_Always_CheckBox", 32, 0x41, 0, 1, 0x61},
        {"RGB range keeps the output type", "Colour_HO_RGB_Full_RadioButtons", 48, 0x22, 0, 1, 0x32},
        {"output type clears both ranges", "Control_HO_Type_ComboBox", 48, 0x32, 2, 5, 0x05},
        {"output type 7 shows the first", "Control_HO_Type_ComboBox", 48, 0x07, 0, 1, 0x01},
        {"test pattern on compares the whole byte", "Scaling_TPG_EN_CheckBox", 128, 0x02, 0, 1, 0x01},
        {"output format is the whole byte", "Scaling_DUCFormatComboBox", 34, 0xC7, 7, 51, 0x33},
        {"audio pair keeps the other nibble", "Audio_SDI_Pair1_ComboBox", 58, 0x37, 7, 8, 0x38},
        {"HDMI audio pair in the high nibble", "Audio_HDMI_Pair2_ComboBox", 56, 0x37, 3, 0, 0x07},
        {"SD input aspect 3 shows 4:3", "Aspect_SD_Input_ComboBox", 35, 0x03, 0, 2, 0x02},
        {"SD output aspect whole byte", "Aspect_SD_Output_ComboBox", 36, 0x01, 1, 2, 0x02},
        {"image aspect keeps the mode", "Aspect_IA_ComboBox", 37, 0x63, 3, 1, 0x61},
        {"output aspect mode keeps the image aspect", "Aspect_OA_ComboBox", 37, 0x63, 3, 4, 0x83},
        {"loop enable whole byte", "Control_Loop_Enable_CheckBox", 43, 0x00, 0, 1, 0x01},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        YraBench b({Unit("YRB00001")});
        b.Unit().SetRegisters(c.address, {c.held});
        ASSERT_TRUE(b.Poll());
        EXPECT_EQ(Shown(b, c.control), c.shown);
        b.Watch();
        Choose(b, c.control, c.chosen);
        b.ExpectWritesOnBus({{c.address, {c.wrote}}});
        EXPECT_EQ(b.Unit().Block()[c.address], c.wrote);
        EXPECT_EQ(b.session->rx_reg[c.address], c.wrote);
        b.Poll();
        EXPECT_EQ(Shown(b, c.control), c.chosen);
    }
}

// Every control of the Colour tab writes its own bits of bytes 32, 33 and 112 to 114 and keeps the
// rest: once from a byte whose other bits are all set, once from a byte holding only its own bits.
TEST(YraPanelRegisters, ColourTabWritesOnlyItsOwnBits) {
    const struct {
        const char* control;
        uint16_t address;
        uint8_t mask;   // the control's bits
        int choice;     // the item picked from the cleared field
        uint8_t bits;   // what that item writes into the field
    } cases[] = {
        {"Colour_SI_CS_3G_RadioButtons", 32, 0x02, 1, 0x02},
        {"Colour_SI_CS_UD_RadioButtons", 32, 0x04, 1, 0x04},
        {"Colour_SI_CS_3G_Always_CheckBox", 32, 0x20, 1, 0x20},
        {"Colour_SI_CS_UD_Always_CheckBox", 32, 0x40, 1, 0x40},
        {"Colour_HI_CS_3G_RadioButtons", 33, 0x01, 1, 0x01},
        {"Colour_HI_CS_UD_RadioButtons", 33, 0x02, 1, 0x02},
        {"Colour_HI_CS_VESA_RadioButtons", 33, 0x0C, 2, 0x08},
        {"Colour_HI_CS_VESA_RadioButtons", 33, 0x0C, 1, 0x04},
        {"Colour_HI_CS_3G_Always_CheckBox", 33, 0x10, 1, 0x10},
        {"Colour_HI_CS_UD_Always_CheckBox", 33, 0x20, 1, 0x20},
        {"Colour_HI_CS_VESA_Always_CheckBox", 33, 0x40, 1, 0x40},
        {"Colour_SO_CS_3G_RadioButtons", 112, 0x01, 1, 0x01},
        {"Colour_SO_CS_UD_RadioButtons", 112, 0x02, 1, 0x02},
        {"Colour_HO_CS_3G_RadioButtons", 113, 0x01, 1, 0x01},
        {"Colour_HO_CS_UD_RadioButtons", 113, 0x02, 1, 0x02},
        {"Colour_TPG_CS_3G_RadioButtons", 114, 0x01, 1, 0x01},
        {"Colour_TPG_CS_UD_RadioButtons", 114, 0x02, 1, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const uint8_t others = uint8_t(~c.mask);
        // the field clear, every other bit set: the pick sets the field's bits only
        {
            YraBench b({Unit("YRB00001")});
            b.Unit().SetRegisters(c.address, {others});
            ASSERT_TRUE(b.Poll());
            EXPECT_EQ(Shown(b, c.control), 0);
            b.Watch();
            Choose(b, c.control, c.choice);
            b.ExpectWritesOnBus({{c.address, {uint8_t(others | c.bits)}}});
            EXPECT_EQ(b.Unit().Block()[c.address], uint8_t(others | c.bits));
        }
        // only the field's bits: the first item clears them and writes nothing else
        {
            YraBench b({Unit("YRB00001")});
            b.Unit().SetRegisters(c.address, {c.bits});
            ASSERT_TRUE(b.Poll());
            EXPECT_EQ(Shown(b, c.control), c.choice);
            b.Watch();
            Choose(b, c.control, 0);
            b.ExpectWritesOnBus({{c.address, {0x00}}});
            EXPECT_EQ(b.Unit().Block()[c.address], 0x00);
        }
    }
}

TEST(YraPanelRegisters, ThreeGigUnitsWriteTheOverlayAndTextTabs) {
    YraBench b({Unit("RHE00001")});
    b.Unit().SetRegisters(52, {0x00});
    ASSERT_TRUE(b.Poll());
    b.Watch();
    Choose(b, "Control_Overlay_RadioButtons", 3);
    b.panel->Text_UMDEdit->setText("NEWS");
    b.panel->Graticules_PB_Button->click();
    QTest::keyClick(b.panel->Text_UMDEdit, Qt::Key_Return);
    const Bytes umd = {'N', 'E', 'W', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.ExpectWritesOnBus({{52, {3}}, {81, {10, 35, 190, 165}}, {86, {20, 45, 180, 155}}, {192, umd}});
}

TEST(YraPanelRegisters, NothingIsWrittenWhileRefreshingHeldOrUnchanged) {
    YraBench b({Unit("YRB00001")});
    ASSERT_TRUE(b.Poll());
    TYRA_Panel& p = *b.panel;
    b.Watch();

    p.dev_loading = true;
    Choose(b, "Control_DUC_Genlock_Enable_RadioButtons", 1);
    Choose(b, "Aspect_IA_ComboBox", 2);
    p.dev_loading = false;
    b.session->Busy().Enter(Activity::Holding);
    Choose(b, "Control_DUC_Genlock_Enable_RadioButtons", 2);
    Choose(b, "Aspect_OA_ComboBox", 1);
    b.session->Busy().Leave(Activity::Holding);
    b.ExpectNoWrite();
    EXPECT_EQ(b.session->rx_reg[51], 0);
    EXPECT_EQ(b.session->rx_reg[37], 0);

    // the mirror already holds what the control picks
    b.session->rx_reg[37] = 0x03;
    {
        const QSignalBlocker quiet(p.Aspect_IA_ComboBox);
        p.Aspect_IA_ComboBox->setCurrentIndex(0);
    }
    Choose(b, "Aspect_IA_ComboBox", 3);
    b.session->rx_reg[33] = 0x08;
    Choose(b, "Colour_HI_CS_VESA_RadioButtons", 0);
    {
        const QSignalBlocker quiet(b.Radios("Colour_HI_CS_VESA_RadioButtons")[0]);
        b.Radios("Colour_HI_CS_VESA_RadioButtons")[0]->setChecked(true);
    }
    Choose(b, "Colour_HI_CS_VESA_RadioButtons", 2);
    b.ExpectNoWrite();
}

// --- whole texts ---

// The width a text needs in a widget's font.
int TextWidth(const QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(text); }

// Every caption of every tab a unit shows, the longest HDMI input type and the longest output aspect
// mode fit their controls whole.
TEST(YraPanelTexts, NothingIsCutOff) {
    for (const char* serial : {"YRB00001", "RHD00001"}) {
        SCOPED_TRACE(serial);
        YraBench b({Unit(serial)});
        b.window.show();
        ASSERT_TRUE(b.Poll());
        TYRA_Panel& p = *b.panel;
        QTabWidget* tabs = p.MainTabControl;
        int labels = 0;
        for (int t = 0; t < tabs->count(); ++t) {
            if (!tabs->isTabVisible(t)) continue;
            tabs->setCurrentIndex(t);
            QApplication::processEvents();
            for (QLabel* label : tabs->widget(t)->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty() || label->wordWrap()) continue;
                ++labels;
                EXPECT_LE(TextWidth(label, label->text()), label->contentsRect().width())
                    << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
            }
        }
        EXPECT_GT(labels, 20);

        // A combo box shows its item in the edit field left of the arrow.
        tabs->setCurrentWidget(p.Aspect_TabItem);
        QApplication::processEvents();
        QComboBox* modes = p.Aspect_OA_ComboBox;
        QStyleOptionComboBox option;
        option.initFrom(modes);
        const QRect field = modes->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, modes);
        for (int i = 0; i < modes->count(); ++i)
            EXPECT_LE(TextWidth(modes, modes->itemText(i)), field.width()) << modes->itemText(i).toStdString();
        EXPECT_EQ(modes->itemText(0), "Fit (Letter/Pillar Box or Anamorphic)");

        if (std::string(serial) == "YRB00001") {
            // A line edit keeps a margin of 2 pixels on each side inside its frame.
            QLineEdit* type = p.Status_HI_TypeEdit;
            tabs->setCurrentIndex(0);
            QApplication::processEvents();
            QStyleOptionFrame frame;
            frame.initFrom(type);
            frame.lineWidth = type->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, type);
            const QRect text = type->style()->subElementRect(QStyle::SE_LineEditContents, &frame, type);
            for (const char* longest : {"12-bit YCbCr 4:2:2 / ITU-R BT.2020", "8-bit YCbCr 4:4:4 / ITU-R BT.2020"})
                EXPECT_LE(TextWidth(type, longest), text.width() - 4) << longest;
        }
    }
}

// --- input status ---

struct StatusCase {
    const char* serial;
    Bytes bytes16;  // bytes 16 to 22
    const char *sdi, *hdmi, *type, *genlock;
};

TEST(YraPanelStatus, InputFormatsInWordsAndUnknownCodesAsUnlocked) {
    const StatusCase cases[] = {
        {"YRB00001", {34, 0x78, 0x22, 0x68, 0x09, 6, 0x60}, "12G 3840x2160p50", "3G-A 1920x1080p50",
         "12-bit YCbCr 4:2:2 / ITU-R BT.709", "HD 1920x1080i50"},
        {"YRB00001", {0, 0x58, 37, 0x59, 0x0E, 0, 0x00}, "640x350p85.08", "3840x2160p29.98",
         "8-bit YCbCr 4:4:4 / ITU-R BT.2020", "Unlocked "},
        // a locked input with a code no table has reads unlocked but stays locked: its type is shown
        {"YRB00001", {7, 0x78, 38, 0x59, 0x09, 0, 0x40}, "Unlocked ", "Unlocked ", "12-bit YCbCr 4:2:2 / ITU-R BT.709",
         "SD 720x480i59.94"},
        {"YRB00001", {0, 0x38, 0, 0x19, 0x09, 0, 0x40}, "Unlocked ", "Unlocked ", "", "SD 720x480i59.94"},
        {"RHD00001", {5, 0x1B, 21, 0x16, 0x09, 0, 0}, "HD 1920x1080i59.94", "720x480p59.94", "", ""},
        {"RHD00001", {204, 0x16, 32, 0x1D, 0, 0, 0}, "Unlocked ", "3G-B 1920x1080p60", "", ""},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " " + c.sdi + " / " + c.hdmi);
        YraBench b({Unit(c.serial)});
        b.Unit().SetRegisters(16, c.bytes16);
        ASSERT_TRUE(b.Poll());
        EXPECT_EQ(b.panel->Status_SI_StatusEdit->text(), c.sdi);
        EXPECT_EQ(b.panel->Status_HI_StatusEdit->text(), c.hdmi);
        EXPECT_EQ(b.panel->Status_HI_TypeEdit->text(), c.type);
        EXPECT_EQ(b.panel->Status_GI_StatusEdit->text(), c.genlock);
    }
}

TEST(YraPanelStatus, AFirmwareMismatchEmptiesEveryStatusEdit) {
    YraBench b({Unit("YRB00001")});
    b.Unit().SetRegisters(16, {34, 0x78, 0x22, 0x68, 0x09, 6, 0x60});
    ASSERT_TRUE(b.Poll());
    EXPECT_FALSE(b.panel->Status_GI_StatusEdit->text().isEmpty());
    b.Unit().SetRegisters(4, {0, 4});  // the unit now reports 1.4
    EXPECT_FALSE(b.Poll());
    for (QLineEdit* e : {b.panel->Status_SI_StatusEdit, b.panel->Status_HI_StatusEdit, b.panel->Status_HI_TypeEdit,
                         b.panel->Status_GI_StatusEdit})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
}

// --- Aspect tab ---

// The preview rectangle as painted, against the scene of `record` painted on its own.
void ExpectPreviewPaints(TAspectPreview* preview, const yra::PreviewScene& scene) {
    const QSize size = preview->size();
    ASSERT_EQ(size, QSize(int(scene.width), int(scene.height))) << preview->objectName().toStdString();
    const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage expected(size, QImage::Format_ARGB32);
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        yra::PaintAspectPreview(painter, scene);
    }
    EXPECT_EQ(shown, expected) << preview->objectName().toStdString();
}

struct PreviewCase {
    const char* what;
    bool follow;         // "Preview" checked: the lists follow the unit
    Bytes status16;      // bytes 16 to 19
    Bytes settings34;    // bytes 34 to 37
    uint8_t scaler51;    // scaler source in bit 0
    int pick_in, pick_out;  // Input / Output Mode rows the user picks when not following
    int in_mode, out_mode;  // rows the lists then show
};

TEST(YraPanelAspect, ThePreviewIsRedrawnFromTheRecord) {
    const PreviewCase cases[] = {
        // SDI locked 720x576 (row 3) with SD input aspect 16:9 -> row 5; 6G 3840x2160p23.98 -> row 9
        {"following the unit", true, {1, 0x40, 0, 0}, {45, 2, 0, 0x24}, 0, -1, -1, 5, 9},
        // the user's own rasters: SD 720x480 4:3 to HD 1920x1080, centre cut
        {"picked by the user", false, {0, 0, 0, 0}, {0, 0, 0, 0x20}, 0, 0, 7, 0, 7},
        // following, the scaler's input locked to a code no table names: the row kept for an unknown
        // input, not the 720x480 row 0 its format index reads
        {"unknown input", true, {38, 0x59, 0, 0}, {12, 0, 0, 0}, 0, -1, -1, 33, 7},
        {"unknown HDMI input", true, {1, 0x40, 4, 0x61}, {12, 0, 0, 0}, 1, -1, -1, 33, 7},
        {"unlocked input", true, {1, 0x00, 0, 0}, {12, 0, 0, 0}, 0, -1, -1, 33, 7},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.what);
        YraBench b({Unit("YRB00001")});
        TYRA_Panel& p = *b.panel;
        p.Aspect_Current_Input_Output_CheckBox->setChecked(c.follow);
        b.Unit().SetRegisters(16, c.status16);
        b.Unit().SetRegisters(34, c.settings34);
        b.Unit().SetRegisters(51, {c.scaler51});
        ASSERT_TRUE(b.Poll());
        EXPECT_EQ(p.Aspect_IM_ComboBox->isEnabled(), !c.follow);
        if (!c.follow) {
            p.Aspect_IM_ComboBox->setCurrentIndex(c.pick_in);
            p.Aspect_OM_ComboBox->setCurrentIndex(c.pick_out);
        }
        EXPECT_EQ(p.Aspect_IM_ComboBox->currentIndex(), c.in_mode);
        EXPECT_EQ(p.Aspect_OM_ComboBox->currentIndex(), c.out_mode);

        yra::YRA_ASPECT_CONVERT_TYPE ref;
        ASSERT_TRUE(yra::Calc_Aspect_Conversion(ref, false, c.in_mode, c.out_mode, c.settings34[3] & 0x1F,
                                                c.settings34[3] >> 5));
        const yra::PreviewPlacement place = yra::PlacePreviews(ref);
        EXPECT_EQ(p.acv.in_im_w, ref.in_im_w);
        EXPECT_EQ(p.acv.in_im_h, ref.in_im_h);
        EXPECT_EQ(p.acv.out_im_nc_y1, ref.out_im_nc_y1);
        EXPECT_EQ(p.acv.out_pv_w, ref.out_pv_w);
        EXPECT_EQ(DesignRect(p.Aspect_In_Rectangle), QRectF(place.in.left, place.in.top, place.in.width, place.in.height));
        EXPECT_EQ(DesignRect(p.Aspect_Out_Rectangle),
                  QRectF(place.out.left, place.out.top, place.out.width, place.out.height));
        ExpectPreviewPaints(p.Aspect_In_Rectangle, yra::AspectInPreview(ref));
        ExpectPreviewPaints(p.Aspect_Out_Rectangle, yra::AspectOutPreview(ref));
    }
}

// The previews as shown, pixel by pixel at their edges: the white picture reaches the last column and
// row, and the red outline of the converted region keeps all four sides where it meets the edges.
TEST(YraPanelAspect, PreviewsReachTheirLastPixel) {
    const QRgb white = 0xFFFFFFFFu, red = 0xFFFF0000u;
    struct Pixel {
        int x, y;
        QRgb colour;
    };
    const struct {
        const char* what;
        int in_mode, out_mode;
        uint8_t byte37;  // image aspect in bits 0-4, output aspect mode in bits 5-7
        QSize in_size, out_size;
        std::vector<Pixel> in, out;
    } cases[] = {
        // 1920x1080 to 1920x1080, Fit: the picture fills both previews (288 x 162); the converted
        // region, the whole picture, is outlined along the input preview's four edges
        {"fit",
         7,
         7,
         0x00,
         {288, 162},
         {288, 162},
         {{0, 0, red}, {287, 0, red}, {0, 161, red}, {287, 161, red}, {287, 81, red}, {144, 161, red},
          {286, 160, white}, {1, 1, white}, {286, 1, white}},
         {{0, 0, white}, {287, 0, white}, {0, 161, white}, {287, 161, white}, {287, 81, white}}},
        // 720x480 (4:3) to 1920x1080, centre cut: the cut region is the picture's whole width and 122 of
        // its 162 rows (rows 20 to 141); the whole picture overflows the output preview
        {"fill centre",
         0,
         7,
         0x20,
         {216, 162},
         {288, 162},
         {{0, 81, red}, {215, 81, red}, {108, 20, red}, {108, 141, red}, {0, 20, red}, {215, 141, red},
          {215, 10, white}, {215, 150, white}, {214, 81, white}, {1, 81, white}},
         {{0, 0, white}, {287, 0, white}, {0, 161, white}, {287, 161, white}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        YraBench b({Unit("YRB00001")});
        TYRA_Panel& p = *b.panel;
        p.Aspect_Current_Input_Output_CheckBox->setChecked(false);
        b.Unit().SetRegisters(37, {c.byte37});
        ASSERT_TRUE(b.Poll());
        p.Aspect_IM_ComboBox->setCurrentIndex(c.in_mode);
        p.Aspect_OM_ComboBox->setCurrentIndex(c.out_mode);
        for (const auto& [preview, size, pixels] :
             {std::tuple{p.Aspect_In_Rectangle, c.in_size, &c.in}, std::tuple{p.Aspect_Out_Rectangle, c.out_size, &c.out}}) {
            const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(shown.size(), size) << preview->objectName().toStdString();
            for (const Pixel& px : *pixels)
                EXPECT_EQ(shown.pixel(px.x, px.y), px.colour)
                    << preview->objectName().toStdString() << " at " << px.x << "," << px.y << std::hex
                    << " is " << shown.pixel(px.x, px.y);
        }
    }
}

TEST(YraPanelAspect, ModeListsChangeOnlyThePreview) {
    YraBench b({Unit("YRB00001")});
    ASSERT_TRUE(b.Poll());
    TYRA_Panel& p = *b.panel;
    b.Watch();
    p.Aspect_IM_ComboBox->setCurrentIndex(14);  // VESA 640x480 (4:3)
    p.Aspect_OM_ComboBox->setCurrentIndex(9);
    b.ExpectNoWrite();
    EXPECT_EQ(p.acv.in_w, 640u);
    EXPECT_EQ(p.acv.out_w, 3840u);
}

// A list emptied and refilled (a unit of the other form) never hands the calculator a missing row.
TEST(YraPanelAspect, RefilledListsKeepTheRecordValid) {
    YraBench b({Unit("YRB00001"), Unit("RHD00001")});
    ASSERT_TRUE(b.Poll());
    b.panel->Aspect_IM_ComboBox->setCurrentIndex(71);  // VESA 2728x1536, a row the 3G-only list lacks
    EXPECT_EQ(b.panel->acv.in_w, 2728u);
    b.devices->setCurrentIndex(1);
    ASSERT_TRUE(b.Poll());
    EXPECT_EQ(b.panel->Aspect_IM_ComboBox->count(), 54);
    EXPECT_EQ(b.panel->Aspect_IM_ComboBox->currentIndex(), 0);
    EXPECT_EQ(b.panel->acv.in_mode, 0);
    EXPECT_EQ(b.panel->acv.in_w, 720u);
    EXPECT_EQ(b.panel->acv.in_pv_h, yra::kPreviewHeight);
}

}  // namespace
}  // namespace vantrel::test
