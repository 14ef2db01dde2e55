// The virtual bridge: enumeration and identity, opening, bit modes and sample timing, queues, port
// cycling, the EEPROM user area and programming, statistics and capture.
#include <gtest/gtest.h>

#include <cstring>

#include "wire.h"

namespace vantrel::emu::testing {
namespace {

using BridgeTest = BenchFixture;

// Each case pairs a config with the type, ID and description the driver list must report. The ID
// packs the vendor id into the high 16 bits and the product id into the low 16, so vendor 0x0403
// with product 0x6001 gives 0x04036001. The KJA row sets only the product id: the ID becomes
// 0x2E9B6001 while the description still follows the serial's code.
TEST_F(BridgeTest, EnumerationReportsIdentityDerivedFromTheSerialOrConfigured) {
    struct Case {
        DeviceConfig config;
        DWORD type;
        DWORD id;
        const char* description;
    };
    // The last case has a serial outside the catalogue and no description, so it is listed with an
    // empty description and the FT_DEVICE_232R type.
    const Case cases[] = {
        {{.serial = "ZNA10234"}, FT_DEVICE_232R, 0x2E9B6000, "RV-TWINE"},
        {{.serial = "YRB3A0F2"}, FT_DEVICE_X_SERIES, 0x2E9B6000, "12G-TWINE"},
        {{.serial = "KJA0000Z", .product_id = 0x6001}, FT_DEVICE_X_SERIES, 0x2E9B6001, "RV-KJ"},
        {{.serial = "UJA40512"}, FT_DEVICE_232R, 0x2E9B6000, "ZB-VGRD-9W"},
        {{.serial = "A10KZP3Q", .description = "FT232R USB UART", .vendor_id = 0x0403, .product_id = 0x6001},
         FT_DEVICE_232R,
         0x04036001,
         "FT232R USB UART"},
        {{.serial = "FT5XQ1AB",
          .description = "FT230X Basic UART",
          .vendor_id = 0x0403,
          .product_id = 0x6015,
          .chip = ChipType::FT240X},
         FT_DEVICE_X_SERIES,
         0x04036015,
         "FT230X Basic UART"},
        {{.serial = "XYZ00001", .vendor_id = 0x1234, .product_id = 0x5678}, FT_DEVICE_232R, 0x12345678, ""},
    };
    // Devices are added in case order, and the loop below relies on the driver list keeping that
    // order, so nodes[i] belongs to cases[i].
    for (const Case& c : cases) bench.AddDevice(c.config);
    auto nodes = List();
    ASSERT_EQ(nodes.size(), std::size(cases));
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(cases[i].config.serial);
        EXPECT_STREQ(nodes[i].SerialNumber, cases[i].config.serial.c_str());
        EXPECT_STREQ(nodes[i].Description, cases[i].description);
        EXPECT_EQ(nodes[i].Type, cases[i].type);
        EXPECT_EQ(nodes[i].ID, cases[i].id);
        // Nothing has been opened yet, so no node carries FT_FLAGS_OPENED or a handle.
        EXPECT_EQ(nodes[i].Flags, 0u);
        EXPECT_EQ(nodes[i].ftHandle, nullptr);
        // Node i is compared with nodes 0 to i-1, so every pair of location ids is checked once
        // and all of them must differ.
        for (size_t k = 0; k < i; ++k) EXPECT_NE(nodes[i].LocId, nodes[k].LocId);
    }
}

// The driver's serial field holds 16 chars and its description field 64, each counting the
// terminating zero.
TEST_F(BridgeTest, OverlongSerialAndDescriptionAreCutToTheDriverFields) {
    std::string desc(70, 'D');
    bench.AddDevice({.serial = "ZNA0123456789ABCD", .description = desc});
    auto nodes = List();
    ASSERT_EQ(nodes.size(), 1u);
    // The 17-character serial keeps its first 15 characters. The 70-character description keeps
    // 63.
    EXPECT_STREQ(nodes[0].SerialNumber, "ZNA0123456789AB");  // 15 characters and the zero
    EXPECT_EQ(std::strlen(nodes[0].Description), 63u);
}

// FT_GetDeviceInfoList returns the list built by the last FT_CreateDeviceInfoList, not the current
// bench.
TEST_F(BridgeTest, InfoListIsTheOneTheLastCountBuilt) {
    bench.AddDevice({.serial = "ZNA10001"});
    DWORD n = 0;
    ASSERT_EQ(drv.FT_CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(n, 1u);
    bench.AddDevice({.serial = "ZNA10002"});
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(4);
    DWORD m = 4;
    ASSERT_EQ(drv.FT_GetDeviceInfoList(nodes.data(), &m), FT_OK);
    // The second device was plugged after the count, so m comes back as 1 even though the buffer
    // has room for 4. Serials() still sees both devices.
    EXPECT_EQ(m, 1u);
    EXPECT_EQ(Serials(), (std::vector<std::string>{"ZNA10001", "ZNA10002"}));
}

TEST_F(BridgeTest, OpenByDescriptionAndUnknownIdentitiesAndBadFlags) {
    bench.AddDevice({.serial = "ZNA10234"});
    FT_HANDLE h = nullptr;
    EXPECT_EQ(drv.FT_OpenEx(const_cast<char*>("ZNA99999"), FT_OPEN_BY_SERIAL_NUMBER, &h),
              FT_DEVICE_NOT_FOUND);
    // Flag value 8 is none of the open-by modes, so it is refused with FT_INVALID_PARAMETER even
    // though "RV-TWINE" matches a device. The next line opens that same device by description.
    EXPECT_EQ(drv.FT_OpenEx(const_cast<char*>("RV-TWINE"), 8, &h), FT_INVALID_PARAMETER);
    ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>("RV-TWINE"), FT_OPEN_BY_DESCRIPTION, &h), FT_OK);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
}

TEST_F(BridgeTest, ADeviceOpensOnceAtATimeAndItsHandleDiesWithClose) {
    auto& dev = bench.AddDevice({.serial = "ZNA10234"});
    FT_HANDLE h = Open("ZNA10234");
    EXPECT_TRUE(dev.IsOpen());
    auto nodes = List();
    EXPECT_EQ(nodes[0].Flags, FT_FLAGS_OPENED);
    EXPECT_EQ(nodes[0].ftHandle, h);

    FT_HANDLE second = nullptr;
    // A second open of an already open device must fail. Only the non-OK result is checked, not
    // which error it is.
    EXPECT_NE(drv.FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &second), FT_OK);

    FT_DEVICE type = 0;
    DWORD id = 0;
    char serial[16] = {}, desc[64] = {};
    // The last argument is passed as nullptr and the call still succeeds.
    ASSERT_EQ(drv.FT_GetDeviceInfo(h, &type, &id, serial, desc, nullptr), FT_OK);
    EXPECT_EQ(type, FT_DEVICE_232R);
    EXPECT_EQ(id, 0x2E9B6000u);
    EXPECT_STREQ(serial, "ZNA10234");
    EXPECT_STREQ(desc, "RV-TWINE");

    EXPECT_EQ(drv.FT_Close(h), FT_OK);
    EXPECT_FALSE(dev.IsOpen());
    // After close, the handle is dead for every call, including a second close. A fresh Open then
    // returns a working handle.
    EXPECT_EQ(drv.FT_Close(h), FT_INVALID_HANDLE);
    EXPECT_EQ(drv.FT_SetBitMode(h, 0, 0), FT_INVALID_HANDLE);
    EXPECT_EQ(drv.FT_GetDeviceInfo(h, &type, &id, serial, desc, nullptr), FT_INVALID_HANDLE);
    FT_HANDLE again = Open("ZNA10234");
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(drv.FT_Close(again), FT_OK);
}

TEST_F(BridgeTest, ConfigurationCallsAreRecordedAndBadValuesRefused) {
    auto& dev = bench.AddDevice({.serial = "ZNA10234"});
    FT_HANDLE h = Open("ZNA10234");
    EXPECT_EQ(drv.FT_SetBaudRate(h, 3000000), FT_OK);
    // 3,000,000 is accepted, while one more and zero are both refused with FT_INVALID_BAUD_RATE.
    EXPECT_EQ(drv.FT_SetBaudRate(h, 3000001), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(drv.FT_SetBaudRate(h, 0), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(drv.FT_SetLatencyTimer(h, 1), FT_OK);
    EXPECT_EQ(drv.FT_SetUSBParameters(h, 65535, 65535), FT_OK);
    EXPECT_EQ(drv.FT_SetTimeouts(h, 0, 5000), FT_OK);
    EXPECT_EQ(drv.FT_SetFlowControl(h, FT_FLOW_RTS_CTS, 0, 0), FT_OK);
    EXPECT_EQ(drv.FT_SetChars(h, 0, 0, 0, 0), FT_OK);
    EXPECT_EQ(drv.FT_SetBitMode(h, pins::four_line::kMask, FT_BITMODE_SYNC_BITBANG), FT_OK);
    EXPECT_EQ(drv.FT_SetBitMode(h, 0xFF, 0x02), FT_INVALID_PARAMETER);  // not modelled: refused
    // The snapshot holds only accepted settings. The refused 0xFF/0x02 call left the direction
    // mask at pins::four_line::kMask and the mode at sync bit-bang.
    BridgeState b = dev.Bridge();
    EXPECT_EQ(b.baud_rate, 3000000u);
    EXPECT_EQ(b.latency_ms, 1);
    EXPECT_EQ(b.in_transfer_size, 65535u);
    EXPECT_EQ(b.out_transfer_size, 65535u);
    EXPECT_EQ(b.write_timeout_ms, 5000u);
    EXPECT_EQ(b.flow_control, FT_FLOW_RTS_CTS);
    EXPECT_EQ(b.bit_mode, FT_BITMODE_SYNC_BITBANG);
    EXPECT_EQ(b.direction_mask, pins::four_line::kMask);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
}

// A bare bridge (nothing on the board) shows the bridge's own sampling.
TEST_F(BridgeTest, SynchronousBitBangQueuesOneSampleTakenBeforeEachByte) {
    // With the generic vendor and product ids this unit has no board parts, so the pins show only
    // the bridge's own latch and pull-ups.
    auto& dev = bench.AddDevice({.serial = "A10KZP3Q", .vendor_id = 0x0403, .product_id = 0x6001});
    EXPECT_EQ(dev.PinLevels(), 0xFF);  // undriven pins read high
    FT_HANDLE h = Open("A10KZP3Q");
    ASSERT_EQ(drv.FT_SetBitMode(h, 0x0F, FT_BITMODE_SYNC_BITBANG), FT_OK);
    // Mask 0x0F makes the low four pins outputs driven from a latch of 0. The high four float up,
    // which gives 0xF0.
    EXPECT_EQ(dev.PinLevels(), 0xF0);  // latch 0 on the outputs, pull-ups on the rest

    uint8_t first[] = {0x05, 0x0A, 0x13};
    DWORD n = 0;
    ASSERT_EQ(drv.FT_Write(h, first, 3, &n), FT_OK);
    EXPECT_EQ(n, 3u);
    DWORD rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    // No pin rate is configured here, so each written byte is clocked at once and queues one
    // sample. Three bytes give rx 3 and tx 0.
    EXPECT_EQ(rx, 3u);
    EXPECT_EQ(tx, 0u);
    uint8_t second[] = {0xFF};
    ASSERT_EQ(drv.FT_Write(h, second, 1, &n), FT_OK);
    uint8_t s[4] = {};
    ASSERT_EQ(drv.FT_Read(h, s, 4, &n), FT_OK);
    ASSERT_EQ(n, 4u);
    // Sample k shows the pins as byte k-1 left them; bit 4 of 0x13 is not an output.
    EXPECT_EQ(s[0], 0xF0);
    // Sample 1 is taken before 0x0A is applied, so it shows 0x05 on the outputs plus 0xF0, which
    // is 0xF5. Sample 3 shows 0x13 masked by 0x0F to 0x03, plus 0xF0, which is 0xF3.
    EXPECT_EQ(s[1], 0xF5);
    EXPECT_EQ(s[2], 0xFA);
    EXPECT_EQ(s[3], 0xF3);
    // The last byte 0xFF is applied after its sample was taken, so only the live levels show it.
    EXPECT_EQ(dev.PinLevels(), 0xFF);

    // A direction change alone drives the latch but queues no sample.
    ASSERT_EQ(drv.FT_SetBitMode(h, 0x00, FT_BITMODE_SYNC_BITBANG), FT_OK);
    // rx is 0 because the four samples were read above and the mode change queued none.
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 0u);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
}

TEST_F(BridgeTest, ResetModeWritesDriveNothingAndWaitInTheTransmitQueueUntilPurged) {
    auto& dev = bench.AddDevice({.serial = "A10KZP3Q", .vendor_id = 0x0403, .product_id = 0x6001});
    FT_HANDLE h = Open("A10KZP3Q");
    ASSERT_EQ(drv.FT_SetBitMode(h, 0xFF, FT_BITMODE_RESET), FT_OK);
    uint8_t bytes[] = {0x00, 0x00};
    DWORD n = 0, rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(drv.FT_Write(h, bytes, 2, &n), FT_OK);
    // In reset mode nothing reaches the pins, so levels stay 0xFF and both bytes wait in the
    // transmit queue.
    EXPECT_EQ(dev.PinLevels(), 0xFF);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 0u);
    EXPECT_EQ(tx, 2u);
    ASSERT_EQ(drv.FT_Purge(h, FT_PURGE_TX), FT_OK);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(tx, 0u);
    // The purged bytes never touched the pins, so the capture stays empty.
    EXPECT_TRUE(dev.Capture().empty());
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
}

TEST_F(BridgeTest, PurgeAndResetEmptyTheQueuesAndAShortQueueGivesAShortRead) {
    auto& dev = bench.AddDevice({.serial = "A10KZP3Q", .vendor_id = 0x0403, .product_id = 0x6001});
    FT_HANDLE h = Open("A10KZP3Q");
    ASSERT_EQ(drv.FT_SetBitMode(h, 0xFF, FT_BITMODE_SYNC_BITBANG), FT_OK);
    uint8_t bytes[8] = {};
    DWORD n = 0, rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(drv.FT_Write(h, bytes, 8, &n), FT_OK);
    // Purging RX drops the eight samples the first write queued.
    ASSERT_EQ(drv.FT_Purge(h, FT_PURGE_RX), FT_OK);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 0u);
    ASSERT_EQ(drv.FT_Write(h, bytes, 3, &n), FT_OK);
    uint8_t s[8];
    // With the default read timeout of 0, a read for 8 bytes returns the 3 that are queued, and
    // that counts as one short read.
    ASSERT_EQ(drv.FT_Read(h, s, 8, &n), FT_OK);  // read timeout 0: what is there
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(dev.Stats().short_reads, 1u);
    ASSERT_EQ(drv.FT_Write(h, bytes, 3, &n), FT_OK);
    // FT_ResetDevice empties the receive queue and puts the bridge back into reset mode.
    ASSERT_EQ(drv.FT_ResetDevice(h), FT_OK);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 0u);
    EXPECT_EQ(dev.Bridge().bit_mode, FT_BITMODE_RESET);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
}

TEST_F(BridgeTest, AtAPinRateTheTransmitQueueDrainsOverClockTime) {
    auto& dev = bench.AddDevice({.serial = "A10KZP3Q",
                                 .vendor_id = 0x0403,
                                 .product_id = 0x6001,
                                 .pin_bytes_per_second = 1000});  // one byte per millisecond
    FT_HANDLE h = Open("A10KZP3Q");
    ASSERT_EQ(drv.FT_SetBitMode(h, 0xFF, FT_BITMODE_SYNC_BITBANG), FT_OK);
    std::vector<uint8_t> bytes(100, 0x55);
    DWORD n = 0, rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(drv.FT_Write(h, bytes.data(), 100, &n), FT_OK);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(tx, 100u);
    EXPECT_EQ(rx, 0u);
    // At 1000 bytes a second, 40 ms moves 40 bytes from the transmit queue into 40 samples. That
    // leaves 60 bytes waiting.
    clock.SleepMs(40);
    ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 40u);
    EXPECT_EQ(tx, 60u);
    // A read with a timeout waits on the clock for the rest.
    ASSERT_EQ(drv.FT_SetTimeouts(h, 1000, 0), FT_OK);
    std::vector<uint8_t> s(100);
    ASSERT_EQ(drv.FT_Read(h, s.data(), 100, &n), FT_OK);
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(dev.Stats().short_reads, 0u);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
}

TEST_F(BridgeTest, PortCycleVanishesTheDeviceAndBringsItBackAfterTheReenumerationTime) {
    auto& dev = bench.AddDevice({.serial = "ZNA10234", .reenumeration_ms = 1500});
    bench.AddDevice({.serial = "SYA20117"});
    FT_HANDLE h = Open("ZNA10234");
    // Cycling removes the device from enumeration at once, while the other device stays listed.
    ASSERT_EQ(drv.FT_CyclePort(h), FT_OK);
    EXPECT_EQ(Serials(), (std::vector<std::string>{"SYA20117"}));
    FT_HANDLE other = nullptr;
    EXPECT_EQ(drv.FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &other),
              FT_DEVICE_NOT_FOUND);
    // The old handle no longer reaches a device; closing it is still accepted.
    DWORD rx = 0, tx = 0, ev = 0;
    // Calls other than close fail on the stale handle. Only a non-OK result is checked.
    EXPECT_NE(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_NE(drv.FT_SetBitMode(h, 0, 0), FT_OK);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
    EXPECT_EQ(drv.FT_Close(h), FT_INVALID_HANDLE);

    // The device returns at exactly reenumeration_ms: it is still gone after 1499 ms and back
    // after 1500. It is listed ahead of SYA20117 again, in the order it was added.
    clock.SleepMs(1499);
    EXPECT_EQ(Serials().size(), 1u);
    clock.SleepMs(1);
    EXPECT_EQ(Serials(), (std::vector<std::string>{"ZNA10234", "SYA20117"}));
    // The cycle is counted once, and the returned device opens normally.
    EXPECT_EQ(dev.Stats().port_cycles, 1u);
    FT_HANDLE again = Open("ZNA10234");
    EXPECT_EQ(drv.FT_Close(again), FT_OK);
}

TEST_F(BridgeTest, UnplugAndInsertChangeTheDriverOrder) {
    bench.AddDevice({.serial = "ZNA10001"});
    auto& b = bench.AddDevice({.serial = "ZNA10002"});
    // InsertDevice(0, ...) places the new unit at the front of the driver order.
    bench.InsertDevice(0, {.serial = "SYA20117"});
    EXPECT_EQ(Serials(), (std::vector<std::string>{"SYA20117", "ZNA10001", "ZNA10002"}));
    FT_HANDLE h = Open("ZNA10002");
    b.Unplug();
    EXPECT_FALSE(b.Present());
    EXPECT_EQ(Serials(), (std::vector<std::string>{"SYA20117", "ZNA10001"}));
    // Mask 3 purges both queues. It fails on the unplugged device, but closing the handle is still
    // accepted.
    EXPECT_NE(drv.FT_Purge(h, 3), FT_OK);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
    clock.SleepMs(60000);
    // Unlike a port cycle, an unplug has no timer: a minute of clock time does not bring the unit
    // back.
    EXPECT_EQ(Serials().size(), 2u);  // an unplugged device stays away
    b.Replug();
    // Replug puts the unit back in its old position, at the end here.
    EXPECT_EQ(Serials(), (std::vector<std::string>{"SYA20117", "ZNA10001", "ZNA10002"}));
    // Find returns the same object At gives for that position, and nullptr for an unknown serial.
    EXPECT_EQ(bench.Find("SYA20117"), &bench.At(0));
    EXPECT_EQ(bench.Find("NOPE0000"), nullptr);
}

TEST_F(BridgeTest, UserAreaHoldsTheCustomName) {
    auto& dev = bench.AddDevice({.serial = "ZNA10234", .custom_name = "Studio A"});
    FT_HANDLE h = Open("ZNA10234");
    UCHAR name[16] = {};
    DWORD got = 0;
    // The user area is read as 16 bytes: "Studio A" followed by zero padding.
    ASSERT_EQ(drv.FT_EE_UARead(h, name, 16, &got), FT_OK);
    EXPECT_EQ(got, 16u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 8), "Studio A");
    EXPECT_EQ(name[8], 0);

    // The 17-byte buffer includes the string's terminating zero. CustomName reads back the 16
    // visible characters.
    UCHAR fresh[17] = "Sixteen chars ok";
    ASSERT_EQ(drv.FT_EE_UAWrite(h, fresh, 17), FT_OK);
    EXPECT_EQ(dev.CustomName(), "Sixteen chars ok");
    ASSERT_EQ(drv.FT_EE_UARead(h, name, 16, &got), FT_OK);
    EXPECT_EQ(std::memcmp(name, fresh, 16), 0);

    // One byte more than the user area holds is refused for both write and read, and the stored
    // name is unchanged.
    std::vector<UCHAR> too_big(dev.UserArea().size() + 1, 'x');
    EXPECT_EQ(drv.FT_EE_UAWrite(h, too_big.data(), DWORD(too_big.size())), FT_INVALID_PARAMETER);
    EXPECT_EQ(drv.FT_EE_UARead(h, too_big.data(), DWORD(too_big.size()), &got), FT_INVALID_PARAMETER);
    EXPECT_EQ(dev.CustomName(), "Sixteen chars ok");
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
}

TEST_F(BridgeTest, EepromProgramTakesEffectWhenTheDeviceEnumeratesAgain) {
    auto& dev = bench.AddDevice({.serial = "FT5XQ1AB",
                                 .description = "FT230X Basic UART",
                                 .vendor_id = 0x0403,
                                 .product_id = 0x6015,
                                 .chip = ChipType::FT240X,
                                 .reenumeration_ms = 500});
    FT_HANDLE h = Open("FT5XQ1AB");
    FT_EEPROM_X_SERIES x{};
    x.common.deviceType = FT_DEVICE_X_SERIES;
    x.common.VendorId = 0x2E9B;
    x.common.ProductId = 0x6000;
    x.Cbus5 = 0x11;
    std::vector<uint8_t> record(sizeof x);
    std::memcpy(record.data(), &x, sizeof x);
    // Programming only stores the new identity as pending. The listing keeps the old serial until
    // the device enumerates again.
    ASSERT_EQ(drv.FT_EEPROM_Program(h, record.data(), 56, const_cast<char*>("KALVORINE DESIGN"),
                                    const_cast<char*>("KD"), const_cast<char*>("12G-TWINE"),
                                    const_cast<char*>("YRB00001")),
              FT_OK);
    EXPECT_EQ(Serials(), (std::vector<std::string>{"FT5XQ1AB"}));  // not before re-enumeration
    EXPECT_EQ(dev.PendingSerial(), "YRB00001");
    auto image = dev.LastEepromProgram();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->record, record);
    EXPECT_EQ(image->manufacturer, "KALVORINE DESIGN");
    // The port cycle starts re-enumeration, and after the configured 500 ms the pending serial and
    // description appear.
    ASSERT_EQ(drv.FT_CyclePort(h), FT_OK);
    drv.FT_Close(h);
    clock.SleepMs(500);
    auto nodes = List();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_STREQ(nodes[0].SerialNumber, "YRB00001");
    EXPECT_STREQ(nodes[0].Description, "12G-TWINE");
    // Vendor and product ids come from inside the record.
    EXPECT_EQ(nodes[0].ID, 0x2E9B6000u);
}

TEST_F(BridgeTest, EeProgramRefusesABadRecordAndTakesADecodersReading) {
    bench.AddDevice(
        {.serial = "A10KZP3Q", .vendor_id = 0x0403, .product_id = 0x6001, .reenumeration_ms = 10});
    FT_HANDLE h = Open("A10KZP3Q");
    FT_PROGRAM_DATA bad{};  // signature 2 is not FFFFFFFFh: not a programming record
    EXPECT_EQ(drv.FT_EE_Program(h, &bad), FT_INVALID_PARAMETER);
    auto* record = &bad;

    // Once a decoder is set, FT_EE_Program takes its identity from it. The decoder returns nullopt
    // for any other function name.
    bench.SetEepromDecoder([](const std::string& fn, const void*, uint32_t) -> std::optional<EepromIdentity> {
        if (fn != "FT_EE_Program") return std::nullopt;
        return EepromIdentity{
            .vendor_id = 0x2E9B, .product_id = 0x6000, .description = "RV-TWINE", .serial = "ZNA00001"};
    });
    // The same zeroed record that was refused above now succeeds, because the decoder supplies the
    // identity.
    EXPECT_EQ(drv.FT_EE_Program(h, record), FT_OK);
    drv.FT_CyclePort(h);
    drv.FT_Close(h);
    // 10 ms matches reenumeration_ms, so the decoded identity is listed after this sleep.
    clock.SleepMs(10);
    auto nodes = List();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_STREQ(nodes[0].SerialNumber, "ZNA00001");
    EXPECT_EQ(nodes[0].ID, 0x2E9B6000u);
}

TEST_F(BridgeTest, StatisticsCountCallsWritesBytesAndSamples) {
    auto& dev = bench.AddDevice({.serial = "ZNA10234"});
    ASSERT_EQ(wire.ReadTwoWire("ZNA10234", 0, 2), (std::vector<uint8_t>{'G', 'W'}));
    DeviceStats s = dev.Stats();
    // Open sequence: preset (1 byte); read: command frame (8 + 48), clocks (64), PINS_WRITE(0), stop (3).
    EXPECT_EQ(s.write_calls, 5u);
    // The five writes total 125 bytes.
    EXPECT_EQ(s.bytes_written, 1u + 56u + 64u + 1u + 3u);
    // In sync bit-bang every written byte is clocked onto the pins, so pin_bytes equals
    // bytes_written.
    EXPECT_EQ(s.pin_bytes, s.bytes_written);
    EXPECT_EQ(s.samples_read, 64u);
    EXPECT_EQ(s.read_calls, 1u);
    EXPECT_EQ(s.opens, 1u);
    EXPECT_EQ(s.calls["FT_OpenEx"], 1u);
    EXPECT_EQ(s.calls["FT_Write"], 5u);
    EXPECT_EQ(s.calls["FT_Close"], 1u);
    EXPECT_EQ(s.calls["FT_SetBitMode"], 6u);
    // Only one device is on the bench, so the bench-wide count matches the device's.
    EXPECT_EQ(bench.Calls()["FT_Write"], 5u);

    // The capture holds the pin bytes in order: the preset, then the read command frame.
    std::vector<uint8_t> expected = {pins::two_wire::kPreset};
    auto cmd = staging::TwoWireCommand(0, true);
    expected.insert(expected.end(), cmd.begin(), cmd.end());
    auto cap = dev.Capture();
    ASSERT_GE(cap.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(cap.begin(), cap.begin() + std::ptrdiff_t(expected.size())), expected);
    // The capture records every pin byte, so its length equals pin_bytes.
    EXPECT_EQ(cap.size(), s.pin_bytes);
    dev.ClearCapture();
    // Clearing the capture and resetting the stats are separate calls, and each empties only its
    // own record.
    dev.ResetStats();
    EXPECT_TRUE(dev.Capture().empty());
    EXPECT_EQ(dev.Stats().write_calls, 0u);
}

}  // namespace
}  // namespace vantrel::emu::testing
