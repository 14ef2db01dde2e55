// Fault injection: each fault does what it says and nothing else, and clears again.
#include <gtest/gtest.h>

#include "wire.h"

namespace vantrel::emu::testing {
namespace {

struct FaultTest : BenchFixture {
    // Clocked at once: each write's effect shows without letting time pass.
    Device& dev = bench.AddDevice({.serial = "ZNA10234", .pin_bytes_per_second = 0});
    Device& other = bench.AddDevice({.serial = "SYA20117"});
};

// Calls of one function fail with the given status; the rest of the device works.
TEST_F(FaultTest, FailedCallsReturnTheirStatusForTheMatchingCallsOnly) {
    struct Case {
        const char* function;
        FT_STATUS status;
    };
    const Case cases[] = {{"FT_OpenEx", FT_DEVICE_NOT_OPENED},
                          {"FT_Write", FT_IO_ERROR},
                          {"FT_Read", FT_IO_ERROR},
                          {"FT_GetStatus", FT_IO_ERROR},
                          {"FT_SetBitMode", FT_IO_ERROR},
                          {"FT_EE_UARead", FT_EEPROM_READ_FAILED},
                          {"FT_CyclePort", FT_IO_ERROR},
                          {"FT_ResetDevice", FT_IO_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        dev.ClearFaults();
        dev.FailCalls(c.function, {.skip = 1, .count = 1}, c.status);
        // The first matching call passes, the second fails, the third passes again.
        for (int round = 0; round < 3; ++round) {
            FT_HANDLE h = nullptr;
            FT_STATUS open = drv.FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &h);
            FT_STATUS got = open;
            if (open == FT_OK) {
                uint8_t buf[17] = {};
                DWORD n = 0, rx = 0, tx = 0, ev = 0;
                std::string f = c.function;
                if (f == "FT_Write") got = drv.FT_Write(h, buf, 1, &n);
                if (f == "FT_Read") got = drv.FT_Read(h, buf, 0, &n);
                if (f == "FT_GetStatus") got = drv.FT_GetStatus(h, &rx, &tx, &ev);
                if (f == "FT_SetBitMode") got = drv.FT_SetBitMode(h, pins::two_wire::kMask, FT_BITMODE_SYNC_BITBANG);
                if (f == "FT_EE_UARead") got = drv.FT_EE_UARead(h, buf, 16, &n);
                if (f == "FT_ResetDevice") got = drv.FT_ResetDevice(h);
                if (f == "FT_CyclePort") {
                    got = drv.FT_CyclePort(h);
                    clock.SleepMs(2000);
                }
                drv.FT_Close(h);
            }
            EXPECT_EQ(got, round == 1 ? c.status : FT_OK) << "round " << round;
        }
        // The other device never saw the fault.
        FT_HANDLE h = nullptr;
        ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>("SYA20117"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
        drv.FT_Close(h);
    }
}

TEST_F(FaultTest, AFailedWriteDrivesNothing) {
    dev.FailCalls("FT_Write");
    ASSERT_FALSE(wire.WriteTwoWire("ZNA10234", 100, {0x42}));
    EXPECT_EQ(dev.Register(100), 0);
    EXPECT_TRUE(dev.Capture().empty());
    EXPECT_EQ(dev.Stats().bytes_written, 0u);
}

TEST_F(FaultTest, AShortWriteReportsAndDrivesOneByteLess) {
    FT_HANDLE h = Open("ZNA10234");
    ASSERT_EQ(drv.FT_SetBitMode(h, pins::two_wire::kMask, FT_BITMODE_SYNC_BITBANG), FT_OK);
    dev.ShortWrites({.count = 1});
    uint8_t bytes[4] = {0x48, 0x40, 0x00, 0x48};
    DWORD n = 0, rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(drv.FT_Write(h, bytes, 4, &n), FT_OK);
    EXPECT_EQ(n, 3u);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 3u);
    ASSERT_EQ(drv.FT_Write(h, bytes, 4, &n), FT_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(dev.Capture().size(), 7u);
    drv.FT_Close(h);
}

TEST_F(FaultTest, AStuckTransmitQueueNeverEmptiesAndClocksNothing) {
    FT_HANDLE h = Open("ZNA10234");
    ASSERT_EQ(drv.FT_SetBitMode(h, pins::two_wire::kMask, FT_BITMODE_SYNC_BITBANG), FT_OK);
    dev.StickTxQueue();
    DWORD n = 0, rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_GE(tx, 1u);
    uint8_t b = 0x48;
    ASSERT_EQ(drv.FT_Write(h, &b, 1, &n), FT_OK);
    ASSERT_EQ(drv.FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    clock.SleepMs(25000);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_GE(tx, 1u);
    EXPECT_EQ(rx, 0u);
    EXPECT_TRUE(dev.Capture().empty());
    dev.StickTxQueue(false);
    ASSERT_EQ(drv.FT_Write(h, &b, 1, &n), FT_OK);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(rx, 1u);
    drv.FT_Close(h);
}

TEST_F(FaultTest, UnplugAtTheNthWriteFailsThatWriteAndRemovesTheDevice) {
    dev.UnplugAtWrite(2);
    FT_HANDLE h = Open("ZNA10234");
    ASSERT_EQ(drv.FT_SetBitMode(h, pins::two_wire::kMask, FT_BITMODE_SYNC_BITBANG), FT_OK);
    uint8_t b = 0x48;
    DWORD n = 0, rx = 0, tx = 0, ev = 0;
    EXPECT_EQ(drv.FT_Write(h, &b, 1, &n), FT_OK);
    EXPECT_NE(drv.FT_Write(h, &b, 1, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
    EXPECT_EQ(Serials(), (std::vector<std::string>{"SYA20117"}));
    EXPECT_EQ(dev.Capture().size(), 1u);
    dev.Replug();
    EXPECT_EQ(Serials().size(), 2u);
}

TEST_F(FaultTest, AnotherUnitAnsweringShowsItsSerialOnTheHandle) {
    dev.AnswerAsSerial("ZNA99999");
    FT_HANDLE h = Open("ZNA10234");
    char serial[16] = {}, desc[64] = {};
    ASSERT_EQ(drv.FT_GetDeviceInfo(h, nullptr, nullptr, serial, desc, nullptr), FT_OK);
    EXPECT_STREQ(serial, "ZNA99999");
    drv.FT_Close(h);
    EXPECT_EQ(Serials()[0], "ZNA10234");  // enumeration still shows the slot's serial
    dev.ClearFaults();
    h = Open("ZNA10234");
    ASSERT_EQ(drv.FT_GetDeviceInfo(h, nullptr, nullptr, serial, desc, nullptr), FT_OK);
    EXPECT_STREQ(serial, "ZNA10234");
    drv.FT_Close(h);
}

TEST_F(FaultTest, LibraryLevelFaultsHitCallsWithoutADevice) {
    bench.FailCalls("FT_CreateDeviceInfoList", {.count = 1});
    DWORD n = 0;
    EXPECT_EQ(drv.FT_CreateDeviceInfoList(&n), FT_IO_ERROR);
    EXPECT_EQ(drv.FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 2u);
    bench.FailCalls("FT_GetDeviceInfoList", {}, FT_OTHER_ERROR);
    FT_DEVICE_LIST_INFO_NODE nodes[2];
    EXPECT_EQ(drv.FT_GetDeviceInfoList(nodes, &n), FT_OTHER_ERROR);
    bench.ClearFaults();
    EXPECT_EQ(drv.FT_GetDeviceInfoList(nodes, &n), FT_OK);
}

TEST_F(FaultTest, ADriverWithoutOneExportFailsOnlyThatFunction) {
    d2xx::Binding old;
    old.Attach(InProcessLibrary(bench, {"FT_EEPROM_Program"}));
    DWORD n = 0;
    EXPECT_EQ(old.FT_CreateDeviceInfoList(&n), FT_OK);
    FT_HANDLE h = nullptr;
    ASSERT_EQ(old.FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    uint8_t rec[56] = {};
    try {
        old.FT_EEPROM_Program(h, rec, 56, nullptr, nullptr, nullptr, nullptr);
        ADD_FAILURE() << "no error raised";
    } catch (const d2xx::LibraryError& e) {
        EXPECT_STREQ(e.what(), "USB LIBRARY ERROR (EEPROM_Program)");
    }
    EXPECT_EQ(old.FT_Close(h), FT_OK);
}

}  // namespace
}  // namespace vantrel::emu::testing
