#include "panel_fixture.h"

#include "panels/common/cutils.h"

namespace vantrel::testing_support {

namespace {

const QStringList kOverlayColours = [] {
    QStringList items{"None"};
    for (const char* t : {"50%", "25%", "0%"}) {
        for (const char* c : {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Yellow", "White"}) {
            items << QString("%1 (Transparent %2)").arg(c, t);
        }
    }
    return items;
}();

const RegisterField kRows[] = {
    {70, 1, 0x1F, codec::OverlayColour, 0x00, "T_Colour_ComboBox"},
    {80, 1, 0x01, codec::Direct, 0x3E, "T_Enable_CheckBox"},
    {49, 1, 0x03, codec::List<3, 2>, 0x00, "T_Source_RadioButtons"},
    {101, 1, 0xFF, codec::Half, 0x00, "T_Yellow_ComboTrackBar"},
    {39, 2, 0x03FF, codec::Direct, 0xFC00, "T_Motion_ComboTrackBar"},
    {47, 1, 0x01, codec::Direct, 0x00, "T_AutoSave_CheckBox", 0, 0, 0xFF},
    {93, 1, 0xFF, codec::MinusOne, 0x00, "T_CycleTime_SpinBox"},
    {55, 1, 0x03, codec::Direct, 0x00, "T_OnlyB_ComboBox", kVarB},
};

}  // namespace

FixturePanel::FixturePanel(QWidget* owner, PanelUnits units, QComboBox* devices, PanelHost& host)
    : TPanelBase(owner, units, devices, host, "TTest_Panel", VariantTaking::AtOnce) {
    QWidget* tab = NewTab("Test_TabItem", "Test");
    const float x = RowGeometry::kControlX, h = RowGeometry::kHeight;
    Colour = NewComboBox(tab, "T_Colour_ComboBox", x, RowGeometry::Y(0), 200, h, 0, kOverlayColours, 0);
    NewRowLabel(tab, "Test_Labels[0]", "Text Foreground Colour", 0, Colour);
    Enable = NewCheckBox(tab, "T_Enable_CheckBox", x, RowGeometry::Y(1), 20, h, "", false, 0);
    NewRowLabel(tab, "Test_Labels[1]", "Safe Action Enable", 1, Enable);
    NewRadioButtonArray(tab, "T_Source_RadioButtons", x, RowGeometry::Y(2), 80, h, 4, "T_Source_Group", 0,
                        {"SDI IN", "HDMI IN", "Scaler/TPG"}, 0, true, Source);
    NewRowLabel(tab, "Test_Labels[2]", "SDI Output Source", 2, Source[0]);
    Yellow =
        NewComboTrackBarFloat(tab, "T_Yellow_ComboTrackBar", x, RowGeometry::Y(3), 120, h, 0, 100, 0, 1, 0);
    NewRowLabel(tab, "Test_Labels[3]", "Yellow Range Start (-dBFS)", 3, Yellow);
    Motion = NewComboTrackBar(tab, "T_Motion_ComboTrackBar", x, RowGeometry::Y(4), 120, h, 0, 1023, 0, 0);
    NewRowLabel(tab, "Test_Labels[4]", "Motion Detect Level", 4, Motion);
    AutoSave = NewCheckBox(tab, "T_AutoSave_CheckBox", x, RowGeometry::Y(5), 20, h, "", false, 0);
    NewRowLabel(tab, "Test_Labels[5]", "Auto Save Settings Enable", 5, AutoSave);
    CycleTime = NewSpinBox(tab, "T_CycleTime_SpinBox", x, RowGeometry::Y(6), 80, h, 1, 256, 10, 0);
    NewRowLabel(tab, "Test_Labels[6]", "Demo Cycle Time (seconds)", 6, CycleTime);
    OnlyB = NewComboBox(tab, "T_OnlyB_ComboBox", x, RowGeometry::Y(7), 120, h, 0, {"a", "b", "c", "d"}, 0);
    NewRowLabel(tab, "Test_Labels[7]", "Output", 7, OnlyB);
    Umd = NewEdit(tab, "T_UMD_Edit", "", x, RowGeometry::Y(8), 200, h, false, 16, 0);
    NewRowLabel(tab, "Test_Labels[8]", "Text", 8, Umd);
    DeclareFields(kRows);
    DeclareTextField(Umd, 192, 16);
}

bool FixturePanel::Update(uint32_t index) {
    return RefreshPanel(index, {variant, variant, &FIRMWARE_TABLE[4]});
}

void PanelTest::SetUp() {
    emu::DeviceConfig c;
    c.serial = "ZNA10234";
    c.custom_name = "Studio A";
    c.registers.assign(512, 0);
    c.registers[39] = 0xA8;  // bits 2-7 of byte 39 belong to no field here
    c.registers[49] = 3;     // beyond the list: shown as the last button
    c.registers[70] = 0x1F;  // White (Transparent 0%)
    c.registers[80] = 0x3E;  // enable clear, colour bits set
    c.registers[93] = 9;     // 10 seconds
    c.registers[101] = 25;   // 12.5
    c.registers[55] = 2;
    bench.AddDevice(c);
    session = std::make_unique<UnitSession>(clock);
    usb = std::make_unique<TUSB>(status, clock, *session, emu::InProcessLibrary(bench));
    ASSERT_TRUE(usb->USB_Find_Devices(false, scan));
    session->NumDevices = scan.count;
    for (uint32_t i = 0; i < session->NumDevices; ++i) session->DevInfo[i] = scan.units[i];
    acker = std::make_unique<PauseAcker>(*session);
    owner = std::make_unique<QWidget>();
    devices = new QComboBox(owner.get());
    devices->addItem("RV-TWINE (ZNA10234 / Studio A)");
    devices->setCurrentIndex(0);
    panel = new FixturePanel(owner.get(), {*session, *usb}, devices, host);
    Poll();
}

void PanelTest::TearDown() {
    acker.reset();
    owner.reset();
    usb.reset();
}

void PanelTest::Poll() {
    ASSERT_EQ(usb->FPGA_READ_BYTES(0, session->rx_reg.data(), 0, kRegisterBlockSize, true), READ_DONE);
}

}  // namespace vantrel::testing_support
