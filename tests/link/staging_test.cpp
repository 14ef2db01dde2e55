// Register bus frames, pin byte by pin byte.
#include "link/staging.h"

#include <gtest/gtest.h>

#include "link/pins.h"

namespace vantrel::staging {
namespace {

// Short names for the pin bytes, so the expected frames below read bit by bit.
constexpr uint8_t kTwClock = pins::two_wire::kClock, kTwData = pins::two_wire::kData;
constexpr uint8_t kQClock = pins::four_line::kClock, kQSelect = pins::four_line::kSelect;
constexpr uint8_t kLow = pins::kNone;

// Each bit becomes three pin bytes: data, data with the clock, then data again. Data changes only
// while the clock is low.
Pins Bits3(std::initializer_list<int> bits) {  // two-wire: d, d|clock, d per bit
    Pins out;
    for (int b : bits) {
        uint8_t d = b ? kTwData : kLow;
        out.insert(out.end(), {d, uint8_t(d | kTwClock), d});
    }
    return out;
}

// 0x0123 shifted left once with the read flag set in bit 0 gives 0x0247, sent most significant bit
// first after 8 start bytes.
TEST(TwoWireFrames, ReadCommandIsStartThenAddressAndReadFlag) {
    // Address 0x0123: command word 0x0247 = 0000 0010 0100 0111.
    // Two idle clocks, then data falls while the clock is high.
    const uint8_t both = kTwClock | kTwData;
    Pins expect = {kLow, kTwClock, kLow, kTwClock, both, both, kTwClock, kLow};
    Pins bits = Bits3({0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    expect.insert(expect.end(), bits.begin(), bits.end());
    EXPECT_EQ(TwoWireCommand(0x0123, true), expect);
}

// 8 start bytes, 16 × 3 for the command, 8 × 3 per data byte and 3 for the stop make 24n + 59. For
// one byte that is 83.
TEST(TwoWireFrames, WriteFrameCarriesDataAndStop) {
    const uint8_t data[] = {0xA5};
    Pins f = TwoWireWriteFrame(0x0001, data, 1);
    ASSERT_EQ(f.size(), 24u * 1 + 59);
    // Command word 0x0002: the last bit (write flag) is 0, the one before it the address bit 0 = 1.
    Pins cmdTail = Bits3({1, 0});
    // The command starts at byte 8, so bits 14 and 15 of the command begin at 8 + 14 × 3.
    EXPECT_TRUE(std::equal(cmdTail.begin(), cmdTail.end(), f.begin() + 8 + 14 * 3));
    Pins dataBits = Bits3({1, 0, 1, 0, 0, 1, 0, 1});
    EXPECT_TRUE(std::equal(dataBits.begin(), dataBits.end(), f.begin() + 8 + 48));
    EXPECT_EQ(Pins(f.end() - 3, f.end()), (Pins{kLow, kTwClock, uint8_t(kTwClock | kTwData)}));
}

// The address is shifted into a 16-bit word beside the flag, so bit 15 of the address drops out
// and a + 0x8000 gives the same frame as a.
TEST(TwoWireFrames, AddressesWrapAtFifteenBits) {
    for (uint32_t a : {0x0u, 0x1234u, 0x7FFFu}) {
        EXPECT_EQ(TwoWireCommand(a + 0x8000, true), TwoWireCommand(a, true)) << a;
        EXPECT_EQ(TwoWireCommand(a + 0x8000, false), TwoWireCommand(a, false)) << a;
    }
}

// Each byte read takes 32 pin bytes, 4 per bit, so 3 bytes need 96.
TEST(TwoWireFrames, ReadClocksAndDecode) {
    Pins clocks = TwoWireReadClocks(3);
    ASSERT_EQ(clocks.size(), 96u);
    EXPECT_EQ(Pins(clocks.begin(), clocks.begin() + 8),
              (Pins{kLow, kTwClock, kTwClock, kLow, kLow, kTwClock, kTwClock, kLow}));
    // Only D3 of samples 32j + 4b + 2 counts; every other sample is noise.
    const uint8_t bytes[] = {0xC3, 0x00, 0x5A};
    // Every sample except the ones read holds all pins but D3, so reading the wrong sample turns a
    // 1 into a 0.
    const uint8_t noise = uint8_t(~kTwData);
    Pins samples(96, noise);
    for (int j = 0; j < 3; ++j)
        for (int b = 0; b < 8; ++b)
            samples[32 * j + 4 * b + 2] = (bytes[j] >> (7 - b)) & 1 ? kTwData : noise;
    uint8_t out[3] = {};
    DecodeTwoWire(samples.data(), 3, out);
    EXPECT_EQ(out[0], 0xC3);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[2], 0x5A);
}

// The header is 2 opening bytes and 8 nibbles of 2 bytes each, 18 in all. write[2] is the first
// nibble's pin byte, which is zero once bit 31 is clear.
TEST(FourLineFrames, HeaderSetsReadFlagInBit31) {
    // 0x80000012 as nibbles 8,0,0,0,0,0,1,2. Nibble pins: bit3 D6, bit2 D3, bit1 D0, bit0 D4.
    using pins::D0, pins::D4, pins::D6;
    Pins expect = {kQSelect, kLow, D6, D6 | kQClock, kLow, kQClock, kLow, kQClock, kLow, kQClock,
                   kLow, kQClock, kLow, kQClock, D4, D4 | kQClock, D0, D0 | kQClock};
    EXPECT_EQ(FourLineHeader(0x12, true), expect);
    Pins write = FourLineHeader(0x12, false);
    EXPECT_EQ(write[2], 0x00) << "write clears bit 31";
    // An address with bit 31 set cannot be written: the flag is masked off.
    EXPECT_EQ(FourLineHeader(0x80000012, false), write);
}

// 4 pin bytes per byte plus a closing low byte and two select bytes give 4n + 3.
TEST(FourLineFrames, ReadDataPhaseSizes) {
    for (uint32_t n : {1u, 6u, 512u}) {
        Pins clocks = FourLineReadClocks(n);
        ASSERT_EQ(clocks.size(), 4 * n + 3);
        EXPECT_EQ(Pins(clocks.end() - 3, clocks.end()), (Pins{kLow, kQSelect, kQSelect}));
        EXPECT_EQ(clocks[0], kLow);
        EXPECT_EQ(clocks[1], kQClock);
    }
}

// The decoder takes only the clocked bytes p[1] and p[3], and all 256 values must survive the
// round trip.
TEST(FourLineFrames, NibbleLinesRoundTripEveryByte) {
    for (int v = 0; v < 256; ++v) {
        Pins p;
        QuadByte(p, kLow, uint8_t(v));
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[1], p[0] | kQClock);
        EXPECT_EQ(p[0] & ~pins::kNibbleLines, 0) << "only D6, D4, D3, D0 carry data";
        EXPECT_EQ(DecodeFourLine(p[1], p[3]), v);
    }
    EXPECT_EQ(pins::NibblePins(0x8), pins::D6);
    EXPECT_EQ(pins::NibblePins(0x4), pins::D3);
    EXPECT_EQ(pins::NibblePins(0x2), pins::D0);
    EXPECT_EQ(pins::NibblePins(0x1), pins::D4);
}

// 18 header bytes, 4 per data byte and 3 closing bytes make 29 for two bytes. In 0x3C the nibble 3
// is D0|D4 = 0x11 and C is D6|D3 = 0x48; the clock adds 0x02.
TEST(FourLineFrames, WriteFrameIsHeaderNibblesAndEnd) {
    const uint8_t data[] = {0x3C, 0xFF};
    Pins f = FourLineWriteFrame(0x40, data, 2);
    ASSERT_EQ(f.size(), 2u + 16 + 8 + 3);
    Pins d(f.begin() + 18, f.begin() + 26);
    EXPECT_EQ(d, (Pins{0x11, 0x13, 0x48, 0x4A, 0x59, 0x5B, 0x59, 0x5B}));
}

// A set bit adds 0x10 to the 0x80 base, and the second byte of each pair adds the clock 0x02. 0x81
// is therefore set only in its first and last pairs.
TEST(SerialLine, ByteGoesOutMostSignificantBitFirstOnIo0) {
    Pins p;
    SerialByte(p, pins::flash::kSpiSelect, 0x81);
    EXPECT_EQ(p, (Pins{0x90, 0x92, 0x80, 0x82, 0x80, 0x82, 0x80, 0x82, 0x80, 0x82, 0x80, 0x82, 0x80, 0x82,
                       0x90, 0x92}));
}

}  // namespace
}  // namespace vantrel::staging
