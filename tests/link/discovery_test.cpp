// Finding the attached units: identity, slots, custom names.
#include "link_fixture.h"

namespace vantrel {
namespace {

TEST(ExamineSerial, GenerationAndBusFollowTheDeviceCode) {
    struct Case {
        const char* serial;
        int8_t version;
        bool qpi;
    } cases[] = {
        {"RHA00001", 1, false}, {"ZNC12345", 1, false}, {"EWB00001", 1, false}, {"YRA00001", 1, false},
        {"UJA00001", 2, false}, {"UKA00001", 2, false}, {"KJD00001", 3, false}, {"RHE00001", 3, false},
        {"ZNE00001", 3, false}, {"YRB00001", 5, true},  {"RHF00001", 5, true},  {"ZNA01001", -1, false},
        {"ZNA01002", 1, false}, {"ZND00001", -1, false}, {"", -1, false},       {"ZN", -1, false},
    };
    for (const Case& c : cases) {
        int8_t version = 42;
        bool qpi = true;
        TUSB::USB_Examine_Serial(c.serial, version, qpi);
        EXPECT_EQ(version, c.version) << c.serial;
        EXPECT_EQ(qpi, c.qpi) << c.serial;
    }
}

class Discovery : public LinkTest {};

TEST_F(Discovery, ListsOnlySupportedUnitsWithNamesAndCustomNames) {
    Add("ZNA10234", "Studio A");
    emu::DeviceConfig foreign;
    foreign.serial = "FT1234AB";
    foreign.vendor_id = 0x0403;
    foreign.product_id = 0x6001;  // a fresh bridge: skipped without the factory step
    bench.AddDevice(foreign);
    foreign.serial = "XYZ00001";
    foreign.vendor_id = 0x1234;
    foreign.product_id = 0x6000;
    bench.AddDevice(foreign);
    Add("ZNA01001");  // the unit the program must not drive
    emu::DeviceConfig alt;
    alt.serial = "YRB00042";
    alt.product_id = 0x6001;  // the second accepted product id
    bench.AddDevice(alt);
    Start();
    Scan();
    ASSERT_EQ(usb->Units().NumDevices, 2u);
    EXPECT_STREQ(usb->Units().DevInfo[0].Serial, "ZNA10234");
    EXPECT_STREQ(usb->Units().DevInfo[0].Name, "RV-TWINE");
    EXPECT_STREQ(usb->Units().DevInfo[0].CustomName, "Studio A");
    EXPECT_EQ(usb->Units().DevInfo[0].Version, 1);
    EXPECT_STREQ(usb->Units().DevInfo[1].Serial, "YRB00042");
    EXPECT_STREQ(usb->Units().DevInfo[1].Name, "12G-TWINE");
    EXPECT_TRUE(usb->Units().DevInfo[1].QPI_PRESENT);
    EXPECT_TRUE(scan.changed);
}

// A unit the system will not let this user open is listed, without a custom name (the slot's earlier
// one is not its own), and reported; one held open by another program is not; once access is granted
// the next scan reads its name and the report ends.
TEST_F(Discovery, UnitsRefusedBySystemAreReportedUntilTheyOpen) {
    Add("ZNA10001", "Other Unit");
    Start();
    Scan();
    ASSERT_STREQ(scan.units[0].CustomName, "Other Unit");
    bench.Find("ZNA10001")->Unplug();
    emu::Device& refused = Add("ZNA10234", "Studio A");
    refused.SetAccessDenied(true);
    Scan();
    ASSERT_EQ(usb->Units().NumDevices, 1u);
    EXPECT_STREQ(usb->Units().DevInfo[0].Serial, "ZNA10234");
    EXPECT_STREQ(usb->Units().DevInfo[0].CustomName, "");
    ASSERT_EQ(scan.refused.size(), 1u);
    EXPECT_STREQ(scan.refused[0].Serial, "ZNA10234");
    EXPECT_STREQ(scan.refused[0].Name, "RV-TWINE");

    Scan();  // still refused: still reported, the list left alone
    scan.changed = false;
    Scan();
    EXPECT_EQ(scan.refused.size(), 1u);
    EXPECT_FALSE(scan.changed);

    refused.SetAccessDenied(false);
    Scan();
    EXPECT_TRUE(scan.refused.empty());
    EXPECT_STREQ(usb->Units().DevInfo[0].CustomName, "Studio A");
    EXPECT_TRUE(scan.changed);
}

TEST_F(Discovery, UnitHeldByAnotherProgramIsNotReportedAsRefused) {
    Add("ZNA10234", "Studio A");
    Start();
    FT_HANDLE other = nullptr;
    ASSERT_EQ(bench.FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &other), FT_OK);
    Scan();
    EXPECT_EQ(usb->Units().NumDevices, 1u);
    EXPECT_TRUE(scan.refused.empty());
    bench.FT_Close(other);
}

TEST_F(Discovery, UnchangedUnitsCostNoEepromReads) {
    Add("ZNA10234", "One");
    Add("ZNA10235", "Two");
    Start();
    Scan();
    EXPECT_EQ(bench.Calls()["FT_EE_UARead"], 2u);
    scan.changed = false;
    Scan();
    EXPECT_EQ(bench.Calls()["FT_EE_UARead"], 2u) << "no custom name re-read for an unchanged slot";
    EXPECT_FALSE(scan.changed);
    EXPECT_STREQ(scan.units[1].CustomName, "Two");
}

TEST_F(Discovery, UnitPluggedInFrontRewritesTheFollowingSlots) {
    Add("ZNA10234", "One");
    Add("ZNA10235", "Two");
    Start();
    Scan();
    scan.changed = false;
    emu::DeviceConfig c;
    c.serial = "SYA20117";
    c.custom_name = "Wall";
    bench.InsertDevice(0, c);
    bench.ResetStats();
    Scan();
    EXPECT_TRUE(scan.changed);
    ASSERT_EQ(usb->Units().NumDevices, 3u);
    EXPECT_EQ(SerialAt(0), "SYA20117");
    EXPECT_EQ(SerialAt(1), "ZNA10234");
    EXPECT_STREQ(scan.units[1].CustomName, "One");
    EXPECT_STREQ(scan.units[2].CustomName, "Two");
    EXPECT_EQ(bench.Calls()["FT_EE_UARead"], 3u);
}

TEST_F(Discovery, CustomNameEditForcesEveryNameToBeReadAgain) {
    emu::Device& a = Add("ZNA10234", "One");
    Add("ZNA10235", "Two");
    Start();
    Scan();
    a.SetCustomName("Renamed");
    Scan();
    EXPECT_STREQ(scan.units[0].CustomName, "One") << "unchanged slot keeps its name";
    scan.custom_name_written = true;
    bench.ResetStats();
    Scan();
    EXPECT_STREQ(scan.units[0].CustomName, "Renamed");
    EXPECT_EQ(bench.Calls()["FT_EE_UARead"], 2u);
    EXPECT_FALSE(scan.custom_name_written);
}

TEST_F(Discovery, OverlongIdentityIsCutAndRewrittenEveryScan) {
    emu::DeviceConfig c;
    c.serial = "ZNA102345";  // nine characters
    c.description = "RV-TWINE WITH A VERY LONG NAME";
    bench.AddDevice(c);
    Start();
    Scan();
    EXPECT_STREQ(scan.units[0].Serial, "ZNA10234");
    EXPECT_STREQ(scan.units[0].Name, "RV-TWINE WITH A VERY");
    for (int i = 0; i < 2; ++i) {
        scan.changed = false;
        bench.ResetStats();
        Scan();
        EXPECT_TRUE(scan.changed);
        // The name is asked for again under the cut serial (which no unit answers to).
        EXPECT_EQ(bench.Calls()["FT_OpenEx"], 1u);
    }
}

TEST_F(Discovery, DriverFailuresEmptyTheList) {
    Add("ZNA10234");
    Start();
    Scan();
    scan.changed = false;
    bench.FailCalls("FT_CreateDeviceInfoList", {0, 1});
    EXPECT_FALSE(usb->USB_Find_Devices(false, scan));
    EXPECT_EQ(scan.count, 0u);
    EXPECT_TRUE(scan.changed);

    Scan();  // the driver answers again
    EXPECT_EQ(scan.count, 1u);
    scan.changed = false;
    bench.FailCalls("FT_GetDeviceInfoList", {0, 1});
    EXPECT_TRUE(usb->USB_Find_Devices(false, scan)) << "a node list failure still completes the scan";
    EXPECT_EQ(scan.count, 0u);
    EXPECT_TRUE(scan.changed);
}

TEST_F(Discovery, UnsupportedCodeOccupiesASlotOnlyUntilOverwritten) {
    Add("QQQ00001");  // accepted bridge identity, unknown code
    Add("ZNA10234");
    Start();
    Scan();
    ASSERT_EQ(usb->Units().NumDevices, 1u);
    EXPECT_STREQ(usb->Units().DevInfo[0].Serial, "ZNA10234");
}

TEST_F(Discovery, AtMost128UnitsAreHeld) {
    for (int i = 0; i < 130; ++i) Add("ZNA1" + std::to_string(1000 + i));
    Start();
    Scan();
    EXPECT_EQ(usb->Units().NumDevices, 128u);
    EXPECT_STREQ(usb->Units().DevInfo[127].Serial, "ZNA11127");
}

TEST_F(Discovery, FactoryStepCountsFreshBridgesOnlyWithTestFeatures) {
    emu::DeviceConfig fresh;
    fresh.serial = "FT000001";
    fresh.vendor_id = 0x0403;
    fresh.product_id = 0x6015;
    bench.AddDevice(fresh);
    Start();
    int numbered = 0;
    usb->FactoryNumbering = [](TUSB&, const FT_DEVICE_LIST_INFO_NODE&, void* ctx) { ++*static_cast<int*>(ctx); };
    usb->FactoryNumberingContext = &numbered;
    ASSERT_TRUE(usb->USB_Find_Devices(false, scan));
    EXPECT_EQ(numbered, 0);
    EXPECT_EQ(scan.count, 0u);
    ASSERT_TRUE(usb->USB_Find_Devices(true, scan));
    EXPECT_EQ(numbered, 1);
    EXPECT_EQ(scan.count, 1u);
}

class CustomNames : public LinkTest {};

TEST_F(CustomNames, WriteStoresSeventeenBytesAndReadTerminatesAt16) {
    emu::Device& d = Add("ZNA10234", "Old");
    Start();
    Scan();
    char name[17] = {};
    std::memcpy(name, "SIXTEEN-CHARS-AB", 16);
    ASSERT_TRUE(usb->USB_Write_CustomName("ZNA10234", name));
    std::vector<uint8_t> ua = d.UserArea();
    EXPECT_EQ(std::string(ua.begin(), ua.begin() + 16), "SIXTEEN-CHARS-AB");
    EXPECT_EQ(ua[16], 0);
    char back[17];
    std::memset(back, 'x', sizeof back);
    ASSERT_TRUE(usb->USB_Read_CustomName("ZNA10234", back));
    EXPECT_STREQ(back, "SIXTEEN-CHARS-AB");
    EXPECT_FALSE(d.IsOpen());
}

TEST_F(CustomNames, FailuresKeepOrReportTheName) {
    emu::Device& d = Add("ZNA10234", "Kept");
    Start();
    char name[17] = "Previous";
    d.FailCalls("FT_OpenEx", {0, 1});
    EXPECT_FALSE(usb->USB_Read_CustomName("ZNA10234", name));
    EXPECT_STREQ(name, "Previous") << "open failure leaves the name alone";
    d.FailCalls("FT_EE_UARead", {0, 1});
    EXPECT_FALSE(usb->USB_Read_CustomName("ZNA10234", name));
    EXPECT_EQ(name[16], 0);
    EXPECT_FALSE(d.IsOpen()) << "closed after a failed read";
    d.FailCalls("FT_EE_UAWrite", {0, 1});
    EXPECT_FALSE(usb->USB_Write_CustomName("ZNA10234", "New name\0\0\0\0\0\0\0\0"));
    EXPECT_EQ(d.CustomName(), "Kept");
    EXPECT_FALSE(usb->USB_Write_CustomName("ZZZ99999", "New name\0\0\0\0\0\0\0\0"));
}

}  // namespace
}  // namespace vantrel
