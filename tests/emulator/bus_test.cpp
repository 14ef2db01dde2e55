// The FPGA register bus behind the bridge, both variants, driven with the link's own frames; the
// register side effects; reset and configuration load.
#include <gtest/gtest.h>

#include <numeric>

#include "wire.h"

namespace vantrel::emu::testing {
namespace {

constexpr const char* kTwoWire = "ZNA10234";
constexpr const char* kFourLine = "YRB3A0F2";

struct BusTest : BenchFixture {
    Device& two = bench.AddDevice({.serial = kTwoWire});
    Device& four = bench.AddDevice({.serial = kFourLine});
    Device& multi = bench.AddDevice({.serial = "SYA20117"});

    std::vector<uint8_t> Read(Device& d, uint32_t address, uint32_t n,
                              std::vector<uint8_t>* samples = nullptr) {
        return d.Bus() == BusVariant::FourLine ? wire.ReadFourLine(d.Serial(), address, n, samples)
                                               : wire.ReadTwoWire(d.Serial(), address, n, samples);
    }
    bool Write(Device& d, uint32_t address, const std::vector<uint8_t>& data) {
        return d.Bus() == BusVariant::FourLine ? wire.WriteFourLine(d.Serial(), address, data)
                                               : wire.WriteTwoWire(d.Serial(), address, data);
    }
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 37 + (i >> 3));
    return v;
}

TEST_F(BusTest, DevicesStartWithSignatureAndCatalogueVersion) {
    EXPECT_EQ(two.Bus(), BusVariant::TwoWire);
    EXPECT_EQ(four.Bus(), BusVariant::FourLine);
    EXPECT_EQ(Read(two, 0, 6), (std::vector<uint8_t>{'G', 'W', 0, 1, 0, 7}));   // ZNA: 1.7
    EXPECT_EQ(Read(four, 0, 6), (std::vector<uint8_t>{'G', 'W', 0, 1, 0, 5}));  // YRB: 1.5
}

// The link reads two-wire bit b of byte j from D3 of sample 32j + 4b + 2 and four-line nibbles from
// samples 4j + 1 and 4j + 3. Check that the device's bit is on the pin there, and that it is held
// through the neighbouring clock-high sample, so the indices are not right by accident.
TEST_F(BusTest, ReadSamplesCarryTheDevicesBitsAtTheIndicesTheLinkUses) {
    std::vector<uint8_t> data = {0xA5, 0x3C, 0x00, 0xFF, 0x81, 0x7E};
    two.SetRegisters(100, data);
    four.SetRegisters(100, data);

    std::vector<uint8_t> s;
    ASSERT_EQ(Read(two, 100, 6, &s), data);
    ASSERT_EQ(s.size(), 32u * 6);
    for (uint32_t j = 0; j < 6; ++j)
        for (uint32_t b = 0; b < 8; ++b) {
            bool bit = (data[j] >> (7 - b)) & 1;
            EXPECT_EQ(bool(s[32 * j + 4 * b + 2] & 0x08), bit) << "byte " << j << " bit " << b;
            EXPECT_EQ(bool(s[32 * j + 4 * b + 3] & 0x08), bit) << "held, byte " << j << " bit " << b;
            EXPECT_TRUE(s[32 * j + 4 * b + 2] & 0x40) << "clock high";
        }

    ASSERT_EQ(Read(four, 100, 6, &s), data);
    ASSERT_EQ(s.size(), 4u * 6);
    for (uint32_t j = 0; j < 6; ++j) {
        EXPECT_EQ(staging::DecodeFourLine(s[4 * j + 1], s[4 * j + 3]), data[j]) << j;
        EXPECT_EQ(staging::DecodeFourLine(s[4 * j + 2], s[4 * j + 2]) >> 4, data[j] >> 4) << "held " << j;
        EXPECT_FALSE(s[4 * j + 1] & 0x02) << "sampled with the clock low";
        EXPECT_FALSE(s[4 * j + 1] & 0x04) << "selected";
    }
}

TEST_F(BusTest, WritesAndReadsRoundTripOnBothVariants) {
    struct Case {
        uint32_t address;
        size_t length;
    };
    const Case cases[] = {{6, 1}, {6, 506}, {48, 1}, {256, 16}, {511, 1}, {600, 40}, {1024, 3}, {0x7FF0, 16}};
    for (Device* d : {&two, &four}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(d->Serial() + " @" + std::to_string(c.address) + " x" + std::to_string(c.length));
            auto data = Pattern(c.length, uint8_t(c.address));
            ASSERT_TRUE(Write(*d, c.address, data));
            EXPECT_EQ(d->Registers(c.address, uint32_t(c.length)), data);
            EXPECT_EQ(Read(*d, c.address, uint32_t(c.length)), data);
        }
    }
}

TEST_F(BusTest, AWholeBlockReadReturnsTheBlock) {
    auto block = Pattern(512, 9);
    two.SetRegisters(6, std::vector<uint8_t>(block.begin() + 6, block.end()));
    four.SetRegisters(6, std::vector<uint8_t>(block.begin() + 6, block.end()));
    EXPECT_EQ(Read(two, 0, 512), two.Block());
    EXPECT_EQ(Read(four, 0, 512), four.Block());
    EXPECT_EQ(two.Block()[100], block[100]);
}

TEST_F(BusTest, TwoWireAddressesWrapModulo0x8000) {
    ASSERT_TRUE(Write(two, 0x8000 + 200, {0x11, 0x22}));
    EXPECT_EQ(two.Registers(200, 2), (std::vector<uint8_t>{0x11, 0x22}));
    EXPECT_EQ(Read(two, 0xFFFF8000u + 200, 2), (std::vector<uint8_t>{0x11, 0x22}));
    // Auto-increment wraps too: the last address is followed by address 0, the signature.
    ASSERT_TRUE(Write(two, 0x7FFF, {0x33, 0x44}));
    EXPECT_EQ(two.Register(0x7FFF), 0x33);
    EXPECT_EQ(two.Register(0), 'G');
    EXPECT_EQ(Read(two, 0x7FFF, 3), (std::vector<uint8_t>{0x33, 'G', 'W'}));
}

TEST_F(BusTest, FourLineCarriesTheFullAddressWithTheReadFlagInBit31) {
    ASSERT_TRUE(Write(four, 0x123456, {0xDE, 0xAD}));
    EXPECT_EQ(four.Registers(0x123456, 2), (std::vector<uint8_t>{0xDE, 0xAD}));
    EXPECT_EQ(four.Register(0x3456), 0);  // not folded into the low space
    EXPECT_EQ(Read(four, 0x123456, 2), (std::vector<uint8_t>{0xDE, 0xAD}));
    // Data nibbles after an address word with bit 31 set belong to a read: nothing is written.
    staging::Pins frame = staging::FourLineHeader(300, true);
    staging::QuadByte(frame, 0x00, 0x55);
    frame.insert(frame.end(), staging::kFourLineEnd.begin(), staging::kFourLineEnd.end());
    ASSERT_TRUE(wire.Open(kFourLine, pins::four_line::kMask, pins::four_line::kPreset));
    ASSERT_TRUE(wire.Flush(frame));
    ASSERT_TRUE(wire.Close());
    EXPECT_EQ(four.Register(300), 0);
}

TEST_F(BusTest, AnAbortedFrameStoresOnlyCompleteBytes) {
    // Two-wire: 12 data bits, then stop: the first byte lands, the half byte is dropped.
    staging::Pins frame = staging::TwoWireCommand(40, false);
    staging::TwoWireBits(frame, 0xABC, 12);
    frame.insert(frame.end(), staging::kTwoWireStop.begin(), staging::kTwoWireStop.end());
    ASSERT_TRUE(wire.Open(kTwoWire, pins::two_wire::kMask, pins::two_wire::kPreset));
    ASSERT_TRUE(wire.Flush(frame));
    ASSERT_TRUE(wire.Close());
    EXPECT_EQ(two.Registers(40, 2), (std::vector<uint8_t>{0xAB, 0x00}));

    // Four-line: three nibbles, then select rises.
    staging::Pins q = staging::FourLineHeader(40, false);
    staging::QuadByte(q, 0x00, 0x9E);
    q.push_back(pins::NibblePins(0x7));
    q.push_back(pins::NibblePins(0x7) | pins::four_line::kClock);
    q.insert(q.end(), staging::kFourLineEnd.begin(), staging::kFourLineEnd.end());
    ASSERT_TRUE(wire.Open(kFourLine, pins::four_line::kMask, pins::four_line::kPreset));
    ASSERT_TRUE(wire.Flush(q));
    ASSERT_TRUE(wire.Close());
    EXPECT_EQ(four.Registers(40, 2), (std::vector<uint8_t>{0x9E, 0x00}));
}

TEST_F(BusTest, SignatureAndVersionAreReadOnly) {
    for (Device* d : {&two, &four}) {
        ASSERT_TRUE(Write(*d, 1, {'X', 9, 9, 9, 9}));
        EXPECT_EQ(Read(*d, 0, 6)[0], 'G');
        EXPECT_EQ(Read(*d, 1, 1)[0], 'W');
        EXPECT_EQ(d->Register(2), 0);
    }
}

TEST_F(BusTest, WritingOneToAddressZeroLoadsDefaults) {
    std::vector<uint8_t> defaults(512, 0);
    defaults[48] = 3;
    defaults[300] = 0x77;
    for (Device* d : {&two, &four, &multi}) {
        SCOPED_TRACE(d->Serial());
        d->SetDefaultBlock(defaults);
        ASSERT_TRUE(Write(*d, 48, {6, 6, 6}));
        ASSERT_TRUE(Write(*d, 300, {1}));
        ASSERT_TRUE(Write(*d, 0, {2}));  // anything but 1 does nothing
        EXPECT_EQ(d->DefaultLoads(), 0u);
        EXPECT_EQ(d->Register(48), 6);
        ASSERT_TRUE(Write(*d, 0, {1}));
        EXPECT_EQ(d->DefaultLoads(), 1u);
        auto block = Read(*d, 0, 512);
        EXPECT_EQ(block[0], 'G');
        EXPECT_EQ(block[48], 3);
        EXPECT_EQ(block[49], 0);
        EXPECT_EQ(block[300], 0x77);
    }
}

TEST_F(BusTest, MultiviewerTestAddressesAreWriteOnly) {
    ASSERT_TRUE(Write(multi, 768, {0x04, 0x80, 0x01}));
    EXPECT_EQ(Read(multi, 768, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(multi.WriteOnlyLog(),
              (std::vector<std::pair<uint32_t, uint8_t>>{{768, 0x04}, {769, 0x80}, {770, 0x01}}));
    multi.SetWriteOnly(770, 0x5A);
    EXPECT_EQ(Read(multi, 770, 1)[0], 0x5A);
    // On a converter the same addresses are plain registers.
    ASSERT_TRUE(Write(two, 768, {0x04}));
    EXPECT_EQ(Read(two, 768, 1)[0], 0x04);
}

TEST_F(BusTest, MultiviewerFlashHandshakeGrantsAfterItsDelay) {
    multi.SetFlashGrantDelayMs(30);
    EXPECT_FALSE(multi.FlashGranted());
    ASSERT_TRUE(Write(multi, 6, {1}));
    // This helper's transfers take no clock time, so the first read comes before the grant.
    EXPECT_EQ(Read(multi, 6, 1)[0] & 1, 0);
    clock.SleepMs(30);
    EXPECT_EQ(Read(multi, 6, 1)[0] & 1, 1);
    EXPECT_TRUE(multi.FlashGranted());
    EXPECT_TRUE(multi.FpgaPart()->FlashReleased(clock.NowUs()));
    ASSERT_TRUE(Write(multi, 6, {0}));
    EXPECT_EQ(Read(multi, 6, 1)[0] & 1, 0);
    EXPECT_FALSE(multi.FlashGranted());
    // Converters have no handshake: byte 6 is a setting like any other.
    ASSERT_TRUE(Write(two, 6, {1}));
    EXPECT_EQ(Read(two, 6, 1)[0], 1);
    EXPECT_FALSE(two.FlashGranted());
}

TEST_F(BusTest, LayoutReloadBitIsTakenAndClearedOtherBitsKept) {
    ASSERT_TRUE(Write(multi, 52, {0x03}));
    EXPECT_EQ(multi.LayoutReloads(), 1u);
    EXPECT_EQ(Read(multi, 52, 1)[0], 0x01);
    ASSERT_TRUE(Write(multi, 52, {0x00}));
    EXPECT_EQ(multi.LayoutReloads(), 1u);
    // On a converter bits 0-1 of byte 52 select the overlay path: stored as written.
    ASSERT_TRUE(Write(two, 52, {0x03}));
    EXPECT_EQ(Read(two, 52, 1)[0], 0x03);
    EXPECT_EQ(two.LayoutReloads(), 0u);
}

// The link's reset sequence: open with the holding mask, D5 low, release all pins.
struct ResetCase {
    const char* serial;
    uint8_t mask, preset;
};

class ResetTest : public BusTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetTest, D5LowHoldsTheFpgaSilentAndItAnswersOnlyAfterLoading) {
    const ResetCase& c = GetParam();
    Device& d = *bench.Find(c.serial);
    d.SetFpgaLoadMs(1200);
    ASSERT_EQ(d.FpgaStatus(), FpgaState::Running);
    ASSERT_TRUE(wire.Open(c.serial, c.mask, c.preset));
    ASSERT_TRUE(wire.PinsWrite(pins::flash::kParkSpi));
    EXPECT_EQ(d.FpgaStatus(), FpgaState::Reset);
    clock.SleepMs(1100);
    ASSERT_TRUE(wire.Mask(pins::kNone));
    EXPECT_EQ(d.FpgaStatus(), FpgaState::Loading);
    ASSERT_TRUE(wire.PinsWrite(c.preset));
    ASSERT_TRUE(wire.Close());

    // While loading nothing answers: the released lines read high.
    EXPECT_EQ(Read(d, 0, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    clock.SleepMs(1200);
    EXPECT_EQ(d.FpgaStatus(), FpgaState::Running);
    EXPECT_EQ(Read(d, 0, 2), (std::vector<uint8_t>{'G', 'W'}));
}

INSTANTIATE_TEST_SUITE_P(Variants, ResetTest,
                         ::testing::Values(ResetCase{kTwoWire, pins::flash::kHoldMaskSpi, pins::flash::kPresetSpi},
                                           ResetCase{kFourLine, pins::flash::kHoldMaskQpi, pins::flash::kPresetQpi}),
                         [](const ::testing::TestParamInfo<ResetCase>& info) {
                             return std::string(info.param.serial);
                         });

TEST_F(BusTest, ReloadedFpgaTakesItsVersionFromTheConfigurationSource) {
    struct Blank : ConfigurationSource {
        std::optional<FirmwareVersion> Configure() override { return std::nullopt; }
    };
    two.SetFpgaLoadMs(100);
    two.SetFirmwareVersion({2, 3});
    EXPECT_EQ(Read(two, 2, 4), (std::vector<uint8_t>{0, 1, 0, 7}));  // the running configuration
    auto reset = [&] {
        ASSERT_TRUE(wire.Open(kTwoWire, pins::flash::kHoldMaskSpi, pins::flash::kPresetSpi));
        ASSERT_TRUE(wire.PinsWrite(pins::flash::kParkSpi));
        ASSERT_TRUE(wire.Mask(pins::kNone));
        ASSERT_TRUE(wire.Close());
        clock.SleepMs(100);
    };
    reset();
    EXPECT_EQ(Read(two, 0, 6), (std::vector<uint8_t>{'G', 'W', 0, 2, 0, 3}));
    two.SetConfigurationSource(std::make_shared<Blank>());
    reset();
    EXPECT_EQ(two.FpgaStatus(), FpgaState::Unconfigured);
    EXPECT_EQ(Read(two, 0, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST_F(BusTest, AnFpgaStillLoadingAtPowerUpAnswersAfterItsLoadTime) {
    Device& late = bench.AddDevice({.serial = "SYB20001", .fpga_load_ms = 3000, .fpga_running = false});
    EXPECT_EQ(late.FpgaStatus(), FpgaState::Loading);
    EXPECT_EQ(Read(late, 0, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    clock.SleepMs(3000);
    EXPECT_EQ(Read(late, 0, 2), (std::vector<uint8_t>{'G', 'W'}));
}

TEST_F(BusTest, WithD7HighTheTwoWireBoardRoutesThePinsAwayFromTheFpga) {
    // The board pulls D7 low; the register bus works with D7 undriven.
    EXPECT_EQ(two.PinLevels() & 0x80, 0);
    two.SetRegister(60, 0x5A);
    ASSERT_TRUE(wire.Open(kTwoWire, pins::two_wire::kMask | pins::D7, pins::two_wire::kPreset | pins::D7));  // D7 too
    staging::Pins frame = staging::TwoWireWriteFrame(60, std::vector<uint8_t>{0x11}.data(), 1);
    for (auto& b : frame) b |= 0x80;
    ASSERT_TRUE(wire.Flush(frame));
    ASSERT_TRUE(wire.Close());
    EXPECT_EQ(two.Register(60), 0x5A);
}

}  // namespace
}  // namespace vantrel::emu::testing
