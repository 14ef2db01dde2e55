// Register bus frames, pin byte by pin byte.
#include "link/staging.h"

#include <gtest/gtest.h>

namespace vantrel::staging {
namespace {

Pins Bits3(std::initializer_list<int> bits) {  // two-wire: d, d|clock, d per bit
    Pins out;
    for (int b : bits) {
        uint8_t d = b ? 0x08 : 0x00;
        out.insert(out.end(), {d, uint8_t(d | 0x40), d});
    }
    return out;
}

TEST(TwoWireFrames, ReadCommandIsStartThenAddressAndReadFlag) {
    // Address 0x0123: command word 0x0247 = 0000 0010 0100 0111.
    Pins expect = {0x00, 0x40, 0x00, 0x40, 0x48, 0x48, 0x40, 0x00};
    Pins bits = Bits3({0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    expect.insert(expect.end(), bits.begin(), bits.end());
    EXPECT_EQ(TwoWireCommand(0x0123, true), expect);
}

TEST(TwoWireFrames, WriteFrameCarriesDataAndStop) {
    const uint8_t data[] = {0xA5};
    Pins f = TwoWireWriteFrame(0x0001, data, 1);
    ASSERT_EQ(f.size(), 24u * 1 + 59);
    // Command word 0x0002: the last bit (write flag) is 0, the one before it the address bit 0 = 1.
    Pins cmdTail = Bits3({1, 0});
    EXPECT_TRUE(std::equal(cmdTail.begin(), cmdTail.end(), f.begin() + 8 + 14 * 3));
    Pins dataBits = Bits3({1, 0, 1, 0, 0, 1, 0, 1});
    EXPECT_TRUE(std::equal(dataBits.begin(), dataBits.end(), f.begin() + 8 + 48));
    EXPECT_EQ(Pins(f.end() - 3, f.end()), (Pins{0x00, 0x40, 0x48}));
}

TEST(TwoWireFrames, AddressesWrapAtFifteenBits) {
    for (uint32_t a : {0x0u, 0x1234u, 0x7FFFu}) {
        EXPECT_EQ(TwoWireCommand(a + 0x8000, true), TwoWireCommand(a, true)) << a;
        EXPECT_EQ(TwoWireCommand(a + 0x8000, false), TwoWireCommand(a, false)) << a;
    }
}

TEST(TwoWireFrames, ReadClocksAndDecode) {
    Pins clocks = TwoWireReadClocks(3);
    ASSERT_EQ(clocks.size(), 96u);
    EXPECT_EQ(Pins(clocks.begin(), clocks.begin() + 8), (Pins{0x00, 0x40, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00}));
    // Only D3 of samples 32j + 4b + 2 counts; every other sample is noise.
    const uint8_t bytes[] = {0xC3, 0x00, 0x5A};
    Pins samples(96, 0xF7);
    for (int j = 0; j < 3; ++j)
        for (int b = 0; b < 8; ++b)
            samples[32 * j + 4 * b + 2] = (bytes[j] >> (7 - b)) & 1 ? 0x08 : 0xF7;
    uint8_t out[3] = {};
    DecodeTwoWire(samples.data(), 3, out);
    EXPECT_EQ(out[0], 0xC3);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[2], 0x5A);
}

TEST(FourLineFrames, HeaderSetsReadFlagInBit31) {
    // 0x80000012 as nibbles 8,0,0,0,0,0,1,2. Nibble pins: bit3 D6, bit2 D3, bit1 D0, bit0 D4.
    Pins expect = {0x04, 0x00, 0x40, 0x42, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02,
                   0x00, 0x02, 0x00, 0x02, 0x10, 0x12, 0x01, 0x03};
    EXPECT_EQ(FourLineHeader(0x12, true), expect);
    Pins write = FourLineHeader(0x12, false);
    EXPECT_EQ(write[2], 0x00) << "write clears bit 31";
    // An address with bit 31 set cannot be written: the flag is masked off.
    EXPECT_EQ(FourLineHeader(0x80000012, false), write);
}

TEST(FourLineFrames, ReadDataPhaseSizes) {
    for (uint32_t n : {1u, 6u, 512u}) {
        Pins clocks = FourLineReadClocks(n);
        ASSERT_EQ(clocks.size(), 4 * n + 3);
        EXPECT_EQ(Pins(clocks.end() - 3, clocks.end()), (Pins{0x00, 0x04, 0x04}));
        EXPECT_EQ(clocks[0], 0x00);
        EXPECT_EQ(clocks[1], 0x02);
    }
}

TEST(FourLineFrames, NibbleLinesRoundTripEveryByte) {
    for (int v = 0; v < 256; ++v) {
        Pins p;
        QuadByte(p, 0x00, uint8_t(v));
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[1], p[0] | 0x02);
        EXPECT_EQ(p[0] & ~0x59, 0) << "only D6, D4, D3, D0 carry data";
        EXPECT_EQ(DecodeFourLine(p[1], p[3]), v);
    }
    EXPECT_EQ(NibblePins(0x8), 0x40);
    EXPECT_EQ(NibblePins(0x4), 0x08);
    EXPECT_EQ(NibblePins(0x2), 0x01);
    EXPECT_EQ(NibblePins(0x1), 0x10);
}

TEST(FourLineFrames, WriteFrameIsHeaderNibblesAndEnd) {
    const uint8_t data[] = {0x3C, 0xFF};
    Pins f = FourLineWriteFrame(0x40, data, 2);
    ASSERT_EQ(f.size(), 2u + 16 + 8 + 3);
    Pins d(f.begin() + 18, f.begin() + 26);
    EXPECT_EQ(d, (Pins{0x11, 0x13, 0x48, 0x4A, 0x59, 0x5B, 0x59, 0x5B}));
}

TEST(SerialLine, ByteGoesOutMostSignificantBitFirstOnIo0) {
    Pins p;
    SerialByte(p, 0x80, 0x81);
    EXPECT_EQ(p, (Pins{0x90, 0x92, 0x80, 0x82, 0x80, 0x82, 0x80, 0x82, 0x80, 0x82, 0x80, 0x82, 0x80, 0x82,
                       0x90, 0x92}));
}

}  // namespace
}  // namespace vantrel::staging
