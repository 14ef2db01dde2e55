// Programming a unit's bridge EEPROM through the link, against the bench's decoding of the records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "firmware/catalogue.h"
#include "firmware/device_table.h"
#include "link/bridge_record.h"
#include "link_fixture.h"

namespace vantrel {
namespace {

class EepromLinkTest : public LinkTest {
protected:
    void SetUp() override { Start(); }
    emu::Device& AddUnit(const std::string& serial) {
        emu::DeviceConfig c;
        c.serial = serial;
        c.custom_name = "Studio A";
        c.reenumeration_ms = 200;
        c.flash = false;
        return bench.AddDevice(c);
    }
    bool Program(const std::string& present, const char* description, const char* serial, bool cycle = true,
                 bool* written = nullptr) {
        return usb->USB_Program_EEPROM(present.c_str(), 0x2E9B, 0x6000, description, serial, cycle, written);
    }
};

TEST_F(EepromLinkTest, TheRecordFollowsTheNewCodeAndTheUnitReturnsUnderItsNewIdentity) {
    struct Case {
        const char* present;
        const char* serial;
        const char* description;
        const char* type;
        uint16_t max_power;
        uint8_t self_powered;
        uint8_t cbus5;
    };
    const Case cases[] = {
        {"KJB00007", "KJB00100", "RV-KJ", "FT240X", 500, 0, 7},
        {"RHE00009", "RHE00010", "RV-PQ", "FT240X", 0, 1, 17},
        {"ZNA10234", "ZNA00001", "RV-TWINE", "FT245R", 0, 1, 0},
    };
    for (const Case& c : cases) AddUnit(c.present);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        emu::Device& d = *bench.Find(c.present);
        status.texts.clear();
        status.text.clear();
        ASSERT_TRUE(Program(c.present, c.description, c.serial));
        EXPECT_EQ(status.texts, std::vector<std::string>{c.type});
        EXPECT_TRUE(status.errors.empty());
        EXPECT_EQ(d.CustomName(), "");  // the user area reads empty

        auto image = d.LastEepromProgram();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->serial, c.serial);
        EXPECT_EQ(image->description, c.description);
        EXPECT_EQ(image->manufacturer, "KALVORINE DESIGN");
        EXPECT_EQ(image->manufacturer_id, "KD");
        if (std::string(c.type) == "FT240X") {
            EXPECT_EQ(image->function, "FT_EEPROM_Program");
            FT_EEPROM_X_SERIES x;
            ASSERT_EQ(image->record.size(), sizeof x);
            std::memcpy(&x, image->record.data(), sizeof x);
            EXPECT_EQ(x.common.deviceType, FT_DEVICE_X_SERIES);
            EXPECT_EQ(x.common.VendorId, 0x2E9B);
            EXPECT_EQ(x.common.ProductId, 0x6000);
            EXPECT_EQ(x.common.SerNumEnable, 1);
            EXPECT_EQ(x.common.MaxPower, c.max_power);
            EXPECT_EQ(x.common.SelfPowered, c.self_powered);
            EXPECT_EQ(x.common.RemoteWakeup, 0);
            EXPECT_EQ(x.ACDriveCurrent, 8);
            EXPECT_EQ(x.ADDriveCurrent, 8);
            EXPECT_EQ(x.Cbus5, c.cbus5);
            EXPECT_EQ(x.Cbus0 | x.Cbus1 | x.Cbus2 | x.Cbus3 | x.Cbus4 | x.Cbus6 | x.BCDEnable | x.DriverType, 0);
        } else {
            EXPECT_EQ(image->function, "FT_EE_Program");
            FT_PROGRAM_DATA p;
            ASSERT_EQ(image->record.size(), sizeof p);
            std::memcpy(&p, image->record.data(), sizeof p);
            EXPECT_EQ(p.Signature2, 0xFFFFFFFFu);
            EXPECT_EQ(p.Version, 4u);
            EXPECT_EQ(p.VendorId, 0x2E9B);
            EXPECT_EQ(p.MaxPower, 0);
            EXPECT_EQ(p.PnP, 1);
            EXPECT_EQ(p.SelfPowered, 1);
            EXPECT_EQ(p.Rev4, 1);
            EXPECT_EQ(p.SerNumEnable, 1);
            EXPECT_EQ(p.USBVersion, 0x0200);
            EXPECT_EQ(p.USBVersion5, 0x0200);
            EXPECT_EQ(p.SerNumEnableR, 1);
            EXPECT_EQ(p.RIsD2XX, 1);
            EXPECT_EQ(p.EndpointSize | p.Cbus0 | p.Rev5 | p.IsoIn, 0);
        }
        EXPECT_FALSE(d.Present());  // cycled away
    }
    clock.SleepMs(200);
    Scan();
    ASSERT_EQ(scan.count.load(), 3u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_STREQ(scan.units[i].Serial, cases[i].serial);
        EXPECT_STREQ(scan.units[i].Name, cases[i].description);
        EXPECT_STREQ(scan.units[i].CustomName, "");
    }
}

TEST_F(EepromLinkTest, WithoutCyclingThePortTheUnitStaysAndTheScanCountIsKept) {
    emu::Device& d = AddUnit("ZNA10234");
    Scan();
    const uint32_t seen = usb->prev_ftNumDevices;
    ASSERT_EQ(seen, 1u);
    ASSERT_TRUE(Program("ZNA10234", "RV-TWINE", "ZNA00001", false));
    EXPECT_EQ(d.Stats().port_cycles, 0u);
    EXPECT_TRUE(d.Present());
    EXPECT_EQ(d.Serial(), "ZNA10234");
    EXPECT_EQ(d.PendingSerial(), "ZNA00001");
    EXPECT_EQ(usb->prev_ftNumDevices.load(), seen);

    ASSERT_TRUE(usb->USB_Cycle("ZNA10234"));
    EXPECT_EQ(usb->prev_ftNumDevices.load(), 0u);
    EXPECT_FALSE(d.IsOpen());
    EXPECT_FALSE(usb->USB_Cycle("ZNA10234"));  // gone until it enumerates again
}

TEST_F(EepromLinkTest, EachFailingStepEndsWithItsMessageAndTheUnitClosed) {
    struct Case {
        const char* present;
        const char* function;
        std::vector<std::string> errors;
        bool written;
    };
    const Case cases[] = {
        {"ZNA10231", "FT_OpenEx", {}, false},
        {"ZNA10232", "FT_EE_Program", {"Failed 1"}, false},
        {"ZNA10233", "FT_EE_UAWrite", {"Failed 2"}, true},
        {"ZNA10234", "FT_CyclePort", {"Failed 3"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        emu::Device& d = AddUnit(c.present);
        d.FailCalls(c.function);
        status.errors.clear();
        bool written = !c.written;
        EXPECT_FALSE(Program(c.present, "RV-TWINE", "ZNA00001", true, &written));
        EXPECT_EQ(status.errors, c.errors);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(d.PendingSerial() == "ZNA00001", c.written);
        EXPECT_FALSE(d.IsOpen());
        EXPECT_TRUE(d.Present());  // nothing cycled it away
        EXPECT_EQ(d.Stats().port_cycles, 0u);
    }
}

TEST_F(EepromLinkTest, AUnitWhoseChipDoesNotMatchTheNewCodeIsRefusedBeforeAnythingIsWritten) {
    emu::Device& zna = AddUnit("ZNA10234");  // FT245R
    emu::Device& kjb = AddUnit("KJB00007");  // FT240X
    EXPECT_FALSE(Program("ZNA10234", "RV-KJ", "KJB00100"));
    EXPECT_FALSE(Program("KJB00007", "RV-TWINE", "ZNA00001"));
    ASSERT_EQ(status.errors.size(), 2u);
    EXPECT_EQ(status.errors[0], "ZNA10234 carries FT245R, but a KJB00100 needs an FT240X: its EEPROM was not written");
    EXPECT_EQ(status.errors[1], "KJB00007 carries FT240X, but a ZNA00001 needs an FT245R: its EEPROM was not written");
    for (emu::Device* d : {&zna, &kjb}) {
        EXPECT_FALSE(d->LastEepromProgram());
        EXPECT_EQ(d->CustomName(), "Studio A");
        EXPECT_FALSE(d->IsOpen());
        EXPECT_TRUE(d->Present());
    }
}

TEST_F(EepromLinkTest, ADriverWithoutTheXSeriesFunctionRaisesItsErrorAndClosesTheUnit) {
    usb.reset();
    Start({"FT_EEPROM_Program"});
    emu::Device& d = AddUnit("KJB00007");
    try {
        Program("KJB00007", "RV-KJ", "KJB00100");
        ADD_FAILURE() << "no error raised";
    } catch (const d2xx::LibraryError& e) {
        EXPECT_STREQ(e.what(), "USB LIBRARY ERROR (EEPROM_Program)");
    }
    EXPECT_FALSE(d.IsOpen());
}

}  // namespace
}  // namespace vantrel
