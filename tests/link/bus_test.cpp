// Register transfers over both bus variants, end to end through the emulated units.
#include <numeric>

#include "link/staging.h"
#include "link_fixture.h"

namespace vantrel {
namespace {

using staging::Pins;

Pins Concat(std::initializer_list<Pins> parts) {
    Pins out;
    for (const Pins& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Variant {
    const char* serial;
    bool fourLine;
};

class BusVariants : public LinkTest, public ::testing::WithParamInterface<Variant> {
protected:
    void SetUp() override {
        dev = &Add(GetParam().serial);
        Add("SYA20117");  // a second unit on the bench that must stay untouched
        Start();
        Scan();
        dev->ClearCapture();
        bench.ResetStats();
        for (size_t i = 0; i < bench.Size(); ++i) bench.At(i).ResetStats();
    }
    emu::Device* dev = nullptr;
};

TEST_P(BusVariants, WriteThenReadRoundTripsThroughTheDevice) {
    uint8_t data[40];
    std::iota(data, data + 40, uint8_t(0x90));
    ASSERT_TRUE(usb->FPGA_WRITE_BYTES(0, data, 100, 40));
    EXPECT_EQ(dev->Registers(100, 40), std::vector<uint8_t>(data, data + 40));
    uint8_t back[40] = {};
    ASSERT_EQ(usb->FPGA_READ_BYTES(0, back, 100, 40, true), READ_DONE);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 40), std::vector<uint8_t>(data, data + 40));
    EXPECT_FALSE(dev->IsOpen());
    EXPECT_EQ(dev->Stats().port_cycles, 0u);
    EXPECT_EQ(bench.At(1).Stats().opens, 0u);
}

TEST_P(BusVariants, FullBlockReadGivesSignatureAndVersion) {
    uint8_t block[512] = {};
    ASSERT_EQ(usb->FPGA_READ_BYTES(0, block, 0, 512, true), READ_DONE);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 512), dev->Block());
    EXPECT_EQ(block[0], 'G');
    EXPECT_EQ(block[1], 'W');
}

TEST_P(BusVariants, FramesOnTheWireAreExactlyAsStaged) {
    const uint8_t data[] = {0x5A, 0x01};
    ASSERT_TRUE(usb->FPGA_WRITE_BYTES(0, data, 0x0123, 2));
    uint8_t back[3];
    ASSERT_EQ(usb->FPGA_READ_BYTES(0, back, 0x0040, 3, false), READ_DONE);
    Pins expect;
    if (GetParam().fourLine) {
        const uint8_t preset = pins::four_line::kPreset;
        expect = Concat({{preset}, staging::FourLineWriteFrame(0x0123, data, 2),  // preset, frame
                         {preset}, staging::FourLineHeader(0x40, true), staging::FourLineReadClocks(3)});
    } else {
        const uint8_t preset = pins::two_wire::kPreset;
        expect = Concat({{preset}, staging::TwoWireWriteFrame(0x0123, data, 2), {preset},
                         staging::TwoWireCommand(0x40, true), staging::TwoWireReadClocks(3), {pins::kNone},
                         staging::kTwoWireStop});
    }
    EXPECT_EQ(dev->Capture(), expect);
}

TEST_P(BusVariants, ReadDataPhaseSizes) {
    const uint32_t n = 7;
    uint8_t back[n];
    ASSERT_EQ(usb->FPGA_READ_BYTES(0, back, 0, n, false), READ_DONE);
    emu::DeviceStats s = dev->Stats();
    if (GetParam().fourLine) {
        EXPECT_EQ(s.samples_read, 4 * n);
        // preset + header (18) + data phase (4n + 3)
        EXPECT_EQ(s.pin_bytes, 1 + 18 + 4 * n + 3);
    } else {
        EXPECT_EQ(s.samples_read, 32 * n);
        EXPECT_EQ(s.pin_bytes, 1 + 56 + 32 * n + 1 + 3);
    }
}

TEST_P(BusVariants, AnotherUnitBehindTheSlotAnswersTwoWithoutAFrame) {
    dev->AnswerAsSerial("ZNA99999");
    uint8_t back[4];
    EXPECT_EQ(usb->FPGA_READ_BYTES(0, back, 0, 4, true), READ_OTHER_UNIT);
    EXPECT_EQ(dev->Capture(), Pins{GetParam().fourLine ? pins::four_line::kPreset : pins::two_wire::kPreset})
        << "only the preset";
    EXPECT_EQ(dev->Stats().port_cycles, 0u);
    EXPECT_FALSE(dev->IsOpen());
    EXPECT_EQ(usb->FPGA_READ_BYTES(0, back, 0, 4, false), READ_DONE) << "no check, no refusal";
}

// Every failure after the open cycles the port and closes the unit.
TEST_P(BusVariants, FailuresAfterOpenCycleThePort) {
    struct Fault {
        const char* function;
        uint32_t skip;
    } faults[] = {
        {"FT_ResetDevice", 0}, {"FT_SetBaudRate", 0}, {"FT_Write", 1},  // the frame, after the preset
        {"FT_Read", 0},        {"FT_GetStatus", 3},   {"FT_SetBitMode", 3},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.function);
        dev->ClearFaults();
        dev->Replug();
        Scan();
        dev->ResetStats();
        dev->FailCalls(f.function, {f.skip, 1});
        uint8_t back[4];
        EXPECT_EQ(usb->FPGA_READ_BYTES(0, back, 0, 4, true), READ_FAILED);
        EXPECT_EQ(dev->Stats().port_cycles, 1u);
        EXPECT_FALSE(dev->IsOpen());
        clock.SleepMs(5000);  // let it enumerate again
    }
    dev->ClearFaults();
    dev->FailCalls("FT_OpenEx", {0, 1});
    uint8_t back[4];
    EXPECT_EQ(usb->FPGA_READ_BYTES(0, back, 0, 4, true), READ_FAILED);
    EXPECT_EQ(dev->Stats().port_cycles, 1u) << "no cycle when the open failed";
    dev->FailCalls("FT_OpenEx", {0, 1});
    EXPECT_FALSE(usb->FPGA_WRITE_BYTES(0, back, 0, 1));
    dev->FailCalls("FT_Write", {1, 1});
    EXPECT_FALSE(usb->FPGA_WRITE_BYTES(0, back, 0, 1));
    EXPECT_EQ(dev->Stats().port_cycles, 2u);
}

TEST_P(BusVariants, ShortWriteAndStuckQueueFail) {
    uint8_t back[2];
    dev->ShortWrites({1, 1});
    EXPECT_EQ(usb->FPGA_READ_BYTES(0, back, 0, 2, false), READ_FAILED);
    clock.SleepMs(5000);
    dev->ClearFaults();
    dev->StickTxQueue(true);
    uint64_t before = clock.NowMs();
    EXPECT_FALSE(usb->FPGA_WRITE_BYTES(0, back, 0, 1));
    EXPECT_GE(clock.NowMs() - before, 5000u * 5) << "gives up after 5000 polls of 5 ms";
    dev->ClearFaults();
}

TEST_P(BusVariants, UnplugMidTransferFails) {
    dev->UnplugAtWrite(2);
    uint8_t back[2];
    EXPECT_EQ(usb->FPGA_READ_BYTES(0, back, 0, 2, false), READ_FAILED);
    EXPECT_FALSE(dev->Present());
    dev->Replug();
}

INSTANTIATE_TEST_SUITE_P(Link, BusVariants,
                         ::testing::Values(Variant{"ZNA10234", false}, Variant{"YRB00042", true}),
                         [](const auto& info) { return info.param.fourLine ? "FourLine" : "TwoWire"; });

class TwoWireBus : public LinkTest {};

TEST_F(TwoWireBus, AddressesWrapModulo0x8000) {
    emu::Device& d = Add("ZNA10234");
    Start();
    Scan();
    const uint8_t v = 0xC7;
    ASSERT_TRUE(usb->FPGA_WRITE_BYTES(0, &v, 0x8000 + 300, 1));
    EXPECT_EQ(d.Register(300), 0xC7);
    uint8_t back = 0;
    ASSERT_EQ(usb->FPGA_READ_BYTES(0, &back, 0x18000 + 300, 1, false), READ_DONE);
    EXPECT_EQ(back, 0xC7);
}

class StagingLimits : public LinkTest {};

TEST_F(StagingLimits, PrimitivesRefuseToPassTheBufferEnd) {
    Add("ZNA10234");
    Start();
    BitBangPort& port = usb->Port();
    // Stages `n` filler bytes from an empty buffer.
    auto stagedTo = [&](uint32_t n) {
        port.Discard();
        return port.StageRepeat(0x00, n);
    };
    EXPECT_FALSE(port.Flush()) << "nothing staged";
    ASSERT_TRUE(stagedTo(65536 - 16));
    EXPECT_TRUE(port.StageSerialByte(pins::flash::kSpiSelect, 0xFF));
    EXPECT_EQ(port.Staged(), 65536u);
    EXPECT_FALSE(port.Stage(uint8_t{1}));
    ASSERT_TRUE(stagedTo(65536 - 15));
    EXPECT_FALSE(port.StageSerialByte(pins::flash::kSpiSelect, 0xFF));
    EXPECT_EQ(port.Staged(), 65536u - 15) << "appends nothing";
    ASSERT_TRUE(stagedTo(65536 - 4));
    EXPECT_TRUE(port.StageQuadByte(pins::flash::kQpiSelect, 0x12));
    ASSERT_TRUE(stagedTo(65536 - 3));
    EXPECT_FALSE(port.StageQuadByte(pins::flash::kQpiSelect, 0x12));
    EXPECT_TRUE(port.StageRepeat(pins::flash::kQpiIdle, 3));
    EXPECT_FALSE(port.StageRepeat(pins::flash::kQpiIdle, 1));
    ASSERT_TRUE(stagedTo(65535));
    EXPECT_TRUE(port.Stage(uint8_t{7}));
    EXPECT_EQ(port.Buffer()[65535], 7);
    EXPECT_FALSE(port.StageRepeat(0x00, 1)) << "full";
    EXPECT_FALSE(stagedTo(65537)) << "more than the buffer holds";
}

class FirmwareVersionQuery : public LinkTest {};

TEST_F(FirmwareVersionQuery, ResultsZeroToFour) {
    emu::DeviceConfig c;
    c.serial = "ZNA10234";
    emu::Device& latest = bench.AddDevice(c);
    c.serial = "SYA20117";
    c.firmware = emu::FirmwareVersion{1, 4};
    emu::Device& old = bench.AddDevice(c);
    c.serial = "ZNB00007";
    c.firmware.reset();
    emu::Device& blank = bench.AddDevice(c);
    Start();
    Scan();
    blank.SetRegister(0, 0);  // signature gone

    uint16_t major = 9, minor = 9;
    uint32_t unit = 99;
    EXPECT_EQ(usb->FPGA_FIND_VERSION(0, major, minor, unit), VERSION_LATEST);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 7);
    EXPECT_EQ(unit, 6u);

    EXPECT_EQ(usb->FPGA_FIND_VERSION(1, major, minor, unit), VERSION_DIFFERS);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(unit, 18u);

    blank.ResetStats();
    EXPECT_EQ(usb->FPGA_FIND_VERSION(2, major, minor, unit), VERSION_NO_SIGNATURE);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(blank.Stats().opens, 4u) << "four attempts";

    old.AnswerAsSerial("SYA99999");
    EXPECT_EQ(usb->FPGA_FIND_VERSION(1, major, minor, unit), VERSION_OTHER_UNIT);

    latest.FailCalls("FT_OpenEx");
    latest.ResetStats();
    EXPECT_EQ(usb->FPGA_FIND_VERSION(0, major, minor, unit), VERSION_READ_FAILED);
    EXPECT_EQ(latest.Stats().calls["FT_OpenEx"], 4u);
}

class FpgaReload : public LinkTest {};

TEST_F(FpgaReload, ResetHoldsThenReleasesAndLoadWaitSeesItComeBack) {
    emu::DeviceConfig c;
    c.serial = "ZNA10234";
    c.fpga_load_ms = 7000;
    emu::Device& d = bench.AddDevice(c);
    Start();
    Scan();
    d.ClearCapture();
    ASSERT_TRUE(usb->FPGA_RESET(0));
    // Preset, D5 low (the FPGA held), preset again.
    EXPECT_EQ(d.Capture(), (Pins{pins::flash::kPresetSpi, pins::flash::kParkSpi, pins::flash::kPresetSpi}));
    EXPECT_EQ(d.FpgaStatus(), emu::FpgaState::Loading);
    uint64_t start = clock.NowMs();
    ASSERT_TRUE(usb->FPGA_LOAD_WAIT(0));
    uint64_t waited = clock.NowMs() - start;
    EXPECT_GE(waited, 5000u);
    EXPECT_LE(waited, 8000u);
    EXPECT_EQ(status.value, 60);
    ASSERT_FALSE(status.texts.empty());
    EXPECT_EQ(status.texts.back(), "Loading ZNA10234");
}

TEST_F(FpgaReload, FourLineResetUsesItsMaskAndPreset) {
    emu::Device& d = Add("YRB00042");
    Start();
    Scan();
    d.ClearCapture();
    ASSERT_TRUE(usb->FPGA_RESET(0));
    EXPECT_EQ(d.Capture(), (Pins{pins::flash::kPresetQpi, pins::flash::kParkSpi, pins::flash::kPresetQpi}));
}

TEST_F(FpgaReload, LoadWaitGivesUpAfter61Seconds) {
    emu::Device& d = Add("ZNA10234");
    Start();
    Scan();
    d.FailCalls("FT_OpenEx");
    uint64_t start = clock.NowMs();
    EXPECT_FALSE(usb->FPGA_LOAD_WAIT(0));
    uint64_t waited = clock.NowMs() - start;
    EXPECT_GE(waited, 61000u);
    EXPECT_LT(waited, 62000u);
    EXPECT_EQ(status.min, 0);
    EXPECT_EQ(status.max, 60);
    EXPECT_EQ(status.value, 61) << "the bar stays at its last value";
}

TEST_F(FpgaReload, ResetFailureCyclesThePort) {
    emu::Device& d = Add("ZNA10234");
    Start();
    Scan();
    d.FailCalls("FT_SetBitMode", {3, 1});  // the release after holding
    EXPECT_FALSE(usb->FPGA_RESET(0));
    EXPECT_EQ(d.Stats().port_cycles, 1u);
    EXPECT_FALSE(d.IsOpen());
}

class StatusOperations : public LinkTest {};

TEST_F(StatusOperations, BarAndMessageFollowTheirRules) {
    Start();
    usb->StatusBarInit(0, 10, false);
    EXPECT_TRUE(status.visible);
    EXPECT_EQ(status.checkpoints, 0);
    usb->StatusBarInc(2.5f, true);
    usb->StatusBarInc(1, false);
    EXPECT_EQ(status.value, 3.5f);
    EXPECT_EQ(status.checkpoints, 1);
    usb->StatusMessage("Erasing ZNA10234", false);
    usb->StatusMessage("Erasing ZNA10234", false);
    EXPECT_EQ(status.texts.size(), 1u) << "set only when it differs";
    usb->StatusBarOff(false);
    EXPECT_FALSE(status.visible);
    EXPECT_EQ(status.value, 0);
    usb->StatusBarVal(4, false);
    usb->StatusOff();
    EXPECT_EQ(status.text, "");
    EXPECT_EQ(status.value, 0);
    EXPECT_EQ(status.checkpoints, 2);
}

}  // namespace
}  // namespace vantrel
