// The bench bridge's EEPROM records: which chip takes which record, what a malformed record leaves
// behind, the identity a programmed chip enumerates with after a port cycle, and the state files that
// show it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/file_bytes.h"
#include "emulator/bench_file.h"
#include "../common/temp_dir.h"
#include "emulator/bench_eeprom.h"
#include "wire.h"

namespace vantrel::emu::testing {
namespace {

char kManufacturer[] = "KALVORINE DESIGN";
char kManufacturerId[] = "KD";

struct EepromTest : BenchFixture {
    Device& r = bench.AddDevice(
        {.serial = "A10KZP3Q", .description = "FT245R USB FIFO", .vendor_id = 0x0403, .product_id = 0x6001,
         .custom_name = "Old name", .reenumeration_ms = 100});
    Device& x = bench.AddDevice(
        {.serial = "DK0XQ5AB", .description = "FT240X USB FIFO", .vendor_id = 0x0403, .product_id = 0x6015,
         .reenumeration_ms = 100});

    FT_PROGRAM_DATA ProgramData(char* description, char* serial) {
        FT_PROGRAM_DATA p{};
        p.Signature1 = 0;
        p.Signature2 = 0xFFFFFFFF;
        p.Version = 4;
        p.VendorId = 0x2E9B;
        p.ProductId = 0x6000;
        p.Manufacturer = kManufacturer;
        p.ManufacturerId = kManufacturerId;
        p.Description = description;
        p.SerialNumber = serial;
        return p;
    }
    static FT_EEPROM_X_SERIES XRecord() {
        FT_EEPROM_X_SERIES rec{};
        rec.common.deviceType = FT_DEVICE_X_SERIES;
        rec.common.VendorId = 0x2E9B;
        rec.common.ProductId = 0x6001;
        rec.common.MaxPower = 500;
        rec.Cbus5 = 7;
        return rec;
    }
    void CycleAndWait(FT_HANDLE h) {
        ASSERT_EQ(drv.FT_CyclePort(h), FT_OK);
        drv.FT_Close(h);
        clock.SleepMs(100);
    }
};

TEST_F(EepromTest, FreshChipsAreKnownByTheirProductId) {
    auto nodes = List();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].ID, 0x04036001u);
    EXPECT_EQ(nodes[0].Type, FT_DEVICE_232R);
    EXPECT_EQ(nodes[1].ID, 0x04036015u);
    EXPECT_EQ(nodes[1].Type, FT_DEVICE_X_SERIES);
}

TEST_F(EepromTest, AnFt245rTakesItsRecordAndEnumeratesUnderItAfterAPortCycle) {
    char description[] = "RV-TWINE";
    char serial[] = "ZNA00042";
    FT_PROGRAM_DATA p = ProgramData(description, serial);
    FT_HANDLE h = Open("A10KZP3Q");
    ASSERT_EQ(drv.FT_EE_Program(h, &p), FT_OK);
    EXPECT_EQ(r.Serial(), "A10KZP3Q");  // not before it enumerates again
    EXPECT_EQ(r.CustomName(), "Old name");  // the user area is its own
    CycleAndWait(h);
    auto nodes = List();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_STREQ(nodes[0].SerialNumber, "ZNA00042");
    EXPECT_STREQ(nodes[0].Description, "RV-TWINE");
    EXPECT_EQ(nodes[0].ID, 0x2E9B6000u);

    auto image = r.LastEepromProgram();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->function, "FT_EE_Program");
    EXPECT_EQ(image->manufacturer, "KALVORINE DESIGN");
    EXPECT_EQ(image->manufacturer_id, "KD");
    ASSERT_EQ(image->record.size(), sizeof(FT_PROGRAM_DATA));
    FT_PROGRAM_DATA kept;
    std::memcpy(&kept, image->record.data(), sizeof kept);
    EXPECT_EQ(kept.Version, 4u);
    EXPECT_EQ(kept.ProductId, 0x6000);
    EXPECT_EQ(kept.SerialNumber, nullptr);  // pointers mean nothing once the call is over
}

TEST_F(EepromTest, AnFt240xTakesTheXSeriesRecordWithItsStrings) {
    FT_EEPROM_X_SERIES rec = XRecord();
    char description[] = "RV-KJ";
    char serial[] = "KJB00100";
    FT_HANDLE h = Open("DK0XQ5AB");
    ASSERT_EQ(drv.FT_EEPROM_Program(h, &rec, sizeof rec, kManufacturer, kManufacturerId, description, serial),
              FT_OK);
    CycleAndWait(h);
    auto nodes = List();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_STREQ(nodes[1].SerialNumber, "KJB00100");
    EXPECT_STREQ(nodes[1].Description, "RV-KJ");
    EXPECT_EQ(nodes[1].ID, 0x2E9B6001u);
    EXPECT_EQ(x.LastEepromProgram()->record.size(), 56u);
}

// Each malformed or misdirected record is refused and changes nothing the chip would enumerate with.
TEST_F(EepromTest, MalformedOrForeignRecordsAreRefusedAndChangeNothing) {
    char description[] = "RV-TWINE";
    char serial[] = "ZNA00042";
    std::string long_text(kEepromStringMax + 1, 'L');
    struct Case {
        const char* name;
        std::function<FT_STATUS(EepromTest&, FT_HANDLE r, FT_HANDLE x)> call;
    };
    const Case cases[] = {
        {"FT245R record with a wrong signature",
         [&](EepromTest& t, FT_HANDLE h, FT_HANDLE) {
             FT_PROGRAM_DATA p = t.ProgramData(description, serial);
             p.Signature1 = 1;
             return t.drv.FT_EE_Program(h, &p);
         }},
        {"FT245R record of an unknown version",
         [&](EepromTest& t, FT_HANDLE h, FT_HANDLE) {
             FT_PROGRAM_DATA p = t.ProgramData(description, serial);
             p.Version = 6;
             return t.drv.FT_EE_Program(h, &p);
         }},
        {"FT245R record without a serial",
         [&](EepromTest& t, FT_HANDLE h, FT_HANDLE) {
             FT_PROGRAM_DATA p = t.ProgramData(description, nullptr);
             return t.drv.FT_EE_Program(h, &p);
         }},
        {"FT245R record with an overlong description",
         [&](EepromTest& t, FT_HANDLE h, FT_HANDLE) {
             FT_PROGRAM_DATA p = t.ProgramData(long_text.data(), serial);
             return t.drv.FT_EE_Program(h, &p);
         }},
        {"X-series record given to the FT245R",
         [&](EepromTest& t, FT_HANDLE h, FT_HANDLE) {
             FT_EEPROM_X_SERIES rec = XRecord();
             return t.drv.FT_EEPROM_Program(h, &rec, sizeof rec, kManufacturer, kManufacturerId, description,
                                            serial);
         }},
        {"FT245R record given to the FT240X",
         [&](EepromTest& t, FT_HANDLE, FT_HANDLE h) {
             FT_PROGRAM_DATA p = t.ProgramData(description, serial);
             return t.drv.FT_EE_Program(h, &p);
         }},
        {"X-series record of the wrong size",
         [&](EepromTest& t, FT_HANDLE, FT_HANDLE h) {
             FT_EEPROM_X_SERIES rec = XRecord();
             return t.drv.FT_EEPROM_Program(h, &rec, 52, kManufacturer, kManufacturerId, description, serial);
         }},
        {"X-series record for another device type",
         [&](EepromTest& t, FT_HANDLE, FT_HANDLE h) {
             FT_EEPROM_X_SERIES rec = XRecord();
             rec.common.deviceType = FT_DEVICE_232R;
             return t.drv.FT_EEPROM_Program(h, &rec, sizeof rec, kManufacturer, kManufacturerId, description,
                                            serial);
         }},
        {"X-series record without a description",
         [&](EepromTest& t, FT_HANDLE, FT_HANDLE h) {
             FT_EEPROM_X_SERIES rec = XRecord();
             return t.drv.FT_EEPROM_Program(h, &rec, sizeof rec, kManufacturer, kManufacturerId, nullptr, serial);
         }},
    };
    FT_HANDLE hr = Open("A10KZP3Q");
    FT_HANDLE hx = Open("DK0XQ5AB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*this, hr, hx), FT_INVALID_PARAMETER);
    }
    for (Device* d : {&r, &x}) {
        EXPECT_EQ(d->PendingSerial(), d->Key());
        EXPECT_FALSE(d->LastEepromProgram());
        EXPECT_FALSE(d->LastEepromRefusal().empty());
    }
    EXPECT_EQ(r.PendingDescription(), "FT245R USB FIFO");
}

TEST_F(EepromTest, TheStateFolderShowsTheProgrammedIdentityAndRecord) {
    test_common::ScopedTempDir dir(test_common::PerTestPath("vantrel-bench-eeprom"));
    FT_EEPROM_X_SERIES rec = XRecord();
    char description[] = "RV-KJ";
    char serial[] = "KJB00100";
    FT_HANDLE h = Open("DK0XQ5AB");
    ASSERT_EQ(drv.FT_EEPROM_Program(h, &rec, sizeof rec, kManufacturer, kManufacturerId, description, serial),
              FT_OK);
    UCHAR cleared[17] = {};
    ASSERT_EQ(drv.FT_EE_UAWrite(h, cleared, 17), FT_OK);
    drv.FT_Close(h);
    x.SaveState(dir.Path());

    std::ifstream in(dir.Path() / kIdentityFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "serial = KJB00100\ndescription = RV-KJ\nvendor = 0x2e9b\nproduct = 0x6001\n"
              "manufacturer = KALVORINE DESIGN\nmanufacturer_id = KD\n");
    std::vector<uint8_t> expected(sizeof rec);
    std::memcpy(expected.data(), &rec, sizeof rec);
    EXPECT_EQ(test_common::ReadFileBytes(dir.Path() / kEepromRecordFile), expected);
    EXPECT_EQ(x.CustomName(), "");

    // A restart from that state enumerates under the programmed identity.
    Bench again{clock};
    Device& restarted = again.AddDevice(
        {.serial = "DK0XQ5AB", .description = "FT240X USB FIFO", .vendor_id = 0x0403, .product_id = 0x6015});
    restarted.LoadState(dir.Path());
    EXPECT_EQ(restarted.Serial(), "KJB00100");
    EXPECT_EQ(restarted.VendorId(), 0x2E9B);
    EXPECT_EQ(restarted.ProductId(), 0x6001);
}

// Any strings the record takes, a line feed, a carriage return, a backslash or a line that reads like
// another setting among them, come back equal when the bench restarts from its saved state: the unit
// keeps its vendor id, its custom name and the rest of what it was given.
TEST_F(EepromTest, ProgrammedStringsOfAnyBytesSurviveARestart) {
    namespace fs = std::filesystem;
    test_common::ScopedTempDir dir(test_common::PerTestPath("vantrel-bench-eeprom"));
    const fs::path bench_file = dir.Path() / "test.bench";
    std::ofstream(bench_file) << "state = state\n[device]\nserial = A10KZP3Q\ndescription = FT245R USB FIFO\n"
                                 "vendor = 0x0403\nproduct = 0x6001\ncustom_name = Studio A\nreenumeration_ms = 100\n";
    char manufacturer[] = "KALVORINE\nvendor = 0x0403";
    char manufacturer_id[] = "K\\";
    char description[] = "RV-TWINE\r\nproduct = 0x6001\n";
    char serial[] = "ZNA\x01\t\x7F 1";
    {
        BenchSession first(clock, bench_file);
        d2xx::Binding driver;
        driver.Attach(InProcessLibrary(first.bench()));
        FT_HANDLE h = nullptr;
        ASSERT_EQ(driver.FT_OpenEx(const_cast<char*>("A10KZP3Q"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
        FT_PROGRAM_DATA p = ProgramData(description, serial);
        p.Manufacturer = manufacturer;
        p.ManufacturerId = manufacturer_id;
        ASSERT_EQ(driver.FT_EE_Program(h, &p), FT_OK);
        driver.FT_Close(h);
        driver.Unload();
    }
    BenchSession second(clock, bench_file);
    Device* unit = second.bench().Find(serial);
    ASSERT_NE(unit, nullptr) << "the unit enumerates under its programmed serial";
    EXPECT_EQ(unit->Description(), description);
    EXPECT_EQ(unit->VendorId(), 0x2E9B);
    EXPECT_EQ(unit->ProductId(), 0x6000);
    EXPECT_EQ(unit->CustomName(), "Studio A");
    EXPECT_EQ(second.bench().Size(), 1u);
    std::ifstream in(dir.Path() / "state" / "A10KZP3Q" / kIdentityFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "serial = ZNA\\x01\\t\\x7F 1\ndescription = RV-TWINE\\r\\nproduct = 0x6001\\n\nvendor = 0x2e9b\n"
              "product = 0x6000\nmanufacturer = KALVORINE\\nvendor = 0x0403\nmanufacturer_id = K\\\\\n");
}

}  // namespace
}  // namespace vantrel::emu::testing
