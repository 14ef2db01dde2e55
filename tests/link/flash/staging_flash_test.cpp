// The staged pin bytes of the flash and MCU sequences, byte for byte, and the sample decoding.
#include "link/staging_flash.h"

#include <gtest/gtest.h>

#include <numeric>

#include "link/staging_avr.h"

namespace vantrel::staging {
namespace {

using namespace pins::flash;
using pins::mcu::kIdle;

// Joins the pieces in the order given, so each expected sequence below can be written as the same
// steps the staging code emits.
Pins Cat(std::initializer_list<Pins> parts) {
    Pins out;
    for (const Pins& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// An unbroken run of n copies of one pin byte, as in the idle gaps of 12 or 1400 between commands.
Pins N(uint8_t b, size_t n) {
    return Pins(n, b);
}
// One byte shifted out on the serial line over `base`, built fresh so it can be spliced into an
// expected sequence; the SerialLine test in the register bus tests pins down its 16 bytes, two per
// bit.
Pins SB(uint8_t base, uint8_t v) {
    Pins out;
    SerialByte(out, base, v);
    return out;
}
// One byte as two nibbles over the QPI select pin byte; QuadByte yields four pin bytes, a plain
// and a clocked one per nibble, as the four-line tests check.
Pins QB(uint8_t v) {
    Pins out;
    QuadByte(out, kQpiSelect, v);
    return out;
}

// Every flash and MCU command sequence compared whole, so a missing idle byte or an extra select
// at either end fails the case by its name.
TEST(FlashStaging, SequencesAsWrittenOut) {
    struct Case {
        const char* name;
        Pins got;
        Pins want;
    };
    const Case cases[] = {
        {"spi status", SpiReadStatus(),
         Cat({{kSpiIdle, kSpiSelect}, SB(kSpiSelect, 0x05), SB(kSpiSelect, 0x00), {kSpiSelect}, N(kSpiIdle, 12)})},
        {"spi chip erase", SpiChipErase(),
         Cat({{kSpiIdle, kSpiSelect},
              SB(kSpiSelect, 0x06),
              {kSpiSelect},
              N(kSpiIdle, 12),
              {kSpiSelect},
              SB(kSpiSelect, 0xC7),
              {kSpiSelect},
              N(kSpiIdle, 12)})},
        {"spi sector erase", SpiSectorErase(0x123456, 0xD7),
         Cat({{kSpiIdle, kSpiSelect},
              SB(kSpiSelect, 0x06),
              {kSpiSelect},
              N(kSpiIdle, 12),
              {kSpiSelect},
              SB(kSpiSelect, 0xD7),
              SB(kSpiSelect, 0x12),
              SB(kSpiSelect, 0x34),
              SB(kSpiSelect, 0x56),
              {kSpiSelect},
              N(kSpiIdle, 12)})},
        {"qpi status command", QpiReadStatusCommand(), Cat({{kQpiIdle, kQpiSelect}, QB(0x05)})},
        {"qpi status clocks", QpiReadStatusClocks(), {kQpiSelect, kQpiClock, kQpiSelect, kQpiClock, kQpiClock, kQpiIdle, kQpiIdle}},
        {"qpi enter", QpiEnter(), Cat({{kQpiIdle, kQpiSelect}, SB(kQpiSelect, 0x35), {kQpiClock, kQpiIdle, kQpiIdle}})},
        {"qpi exit", QpiExit(), Cat({{kQpiIdle, kQpiSelect}, QB(0xF5), {kQpiClock, kQpiIdle, kQpiIdle}})},
        {"qpi erase set-up", QpiChipEraseSetup(),
         Cat({{kQpiIdle, kQpiSelect},
              SB(kQpiSelect, 0x06),
              {kQpiClock},
              N(kQpiIdle, 12),
              {kQpiSelect},
              SB(kQpiSelect, 0x01),
              SB(kQpiSelect, 0x42),
              {kQpiClock},
              N(kQpiIdle, 12)})},
        {"qpi erase enter", QpiChipEraseEnter(), Cat({{kQpiSelect}, SB(kQpiSelect, 0x35), {kQpiClock}, N(kQpiIdle, 12)})},
        {"qpi erase commands", QpiChipEraseCommands(),
         Cat({{kQpiSelect}, QB(0x06), {kQpiClock}, N(kQpiIdle, 4), {kQpiSelect}, QB(0xC7), {kQpiClock}, N(kQpiIdle, 4)})},
        {"qpi sector erase", QpiSectorErase(0xABCDEF, 0xD8),
         Cat({{kQpiIdle, kQpiSelect},
              SB(kQpiSelect, 0x35),
              {kQpiClock, kQpiIdle, kQpiIdle, kQpiSelect},
              QB(0x06),
              {kQpiClock, kQpiIdle, kQpiIdle, kQpiSelect},
              QB(0xD8),
              QB(0xAB),
              QB(0xCD),
              QB(0xEF),
              {kQpiClock, kQpiIdle, kQpiIdle}})},
        {"qpi fast read header", QpiFastReadHeader(0x010203),
         Cat({{kQpiIdle, kQpiSelect}, QB(0x0B), QB(0x01), QB(0x02), QB(0x03), QB(0x00), QB(0x00), QB(0x00)})},
        {"avr instruction", AvrInstruction(0xAC, 0x53, 0x00, 0x00),
         Cat({{kIdle}, SB(kIdle, 0xAC), SB(kIdle, 0x53), SB(kIdle, 0x00), SB(kIdle, 0x00), {kIdle, kIdle}})},
    };
    // The case name goes into the failure message, because the table has no other way to say which
    // sequence differed.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// The counts here decide how many pages one write can batch, so they are checked exactly and not
// just as upper bounds.
TEST(FlashStaging, PagesAndChunksHaveTheSizesTheBatchingRelies) {
    std::vector<uint8_t> page(256);
    std::iota(page.begin(), page.end(), 0);
    Pins spi, qpi;
    for (int i = 0; i < 10; ++i) SpiPageProgram(spi, 256 * i, page.data(), 256);
    for (int i = 0; i < 20; ++i) QpiPageProgram(qpi, 256 * i, page.data(), 256);
    // Per SPI page of 256 bytes: 2 opening bytes, 16 for the write-enable byte, 1 select, 12 idle,
    // 1 select, 16 for the program command, 48 for the address, 4096 for the data, 1 select and
    // 1400 idle, which gives 5593. Ten pages make 55930.
    EXPECT_EQ(spi.size(), 55930u);  // ten SPI pages per write
    // Per QPI page: 2 + 4 + 4 + 4 + 12 (address) + 1024 (data) + 1 + 1400 = 2451, and twenty of
    // them make 49020.
    EXPECT_EQ(qpi.size(), 49020u);  // twenty QPI pages per write
    // Ten SPI pages must still fit in one 64 KiB buffer.
    EXPECT_LE(spi.size(), 65536u);

    Pins one;
    // Three data bytes at 0x000100: the address goes out high byte first (0x00, 0x01, 0x00),
    // followed by the data bytes 0, 1 and 2 that iota wrote.
    SpiPageProgram(one, 0x000100, page.data(), 3);
    Pins want = Cat({{kSpiIdle, kSpiSelect},
                     SB(kSpiSelect, 0x06),
                     {kSpiSelect},
                     N(kSpiIdle, 12),
                     {kSpiSelect},
                     SB(kSpiSelect, 0x02),
                     SB(kSpiSelect, 0x00),
                     SB(kSpiSelect, 0x01),
                     SB(kSpiSelect, 0x00),
                     SB(kSpiSelect, 0),
                     SB(kSpiSelect, 1),
                     SB(kSpiSelect, 2),
                     {kSpiSelect},
                     N(kSpiIdle, 1400)});
    EXPECT_EQ(one, want);
    Pins q;
    // Starting 7 bytes into the page makes the data bytes 7 and 8, which shows that the data comes
    // from the pointer given and not from the start of the page.
    QpiPageProgram(q, 0x000200, page.data() + 7, 2);
    Pins wantQ = Cat({{kQpiIdle, kQpiSelect},
                      QB(0x06),
                      {kQpiClock, kQpiIdle, kQpiIdle, kQpiSelect},
                      QB(0x02),
                      QB(0x00),
                      QB(0x02),
                      QB(0x00),
                      QB(7),
                      QB(8),
                      {kQpiClock},
                      N(kQpiIdle, 1400)});
    EXPECT_EQ(q, wantQ);

    Pins read;
    SpiRead(read, 0, 3072);
    // 3072 bytes take 3072 × 16 = 49152 pin bytes of data clocks; the remaining 79 are the framing
    // around them.
    EXPECT_EQ(read.size(), 49231u);
    Pins qread;
    QpiReadClocks(qread, 14336);
    // 14336 bytes at 4 pin bytes each is 57344, plus 3, which stays within the 57376 bound checked
    // next.
    EXPECT_EQ(qread.size(), 57347u);
    EXPECT_LE(qread.size(), 57376u);

    Pins avr;
    std::vector<uint8_t> mcuPage(256, 0x5A);
    AvrPageUpload(avr, mcuPage.data(), 0x01, 0x80);
    EXPECT_EQ(avr.size(), avr::kPageUploadBytes);
    // The last 66 bytes are one four-byte instruction (4 × 16) and two closing bytes: 0x4C with
    // the two address bytes 0x01 and 0x80 passed in.
    Pins tail(avr.end() - 66, avr.end());
    EXPECT_EQ(tail, Cat({SB(0x00, 0x4C), SB(0x00, 0x01), SB(0x00, 0x80), SB(0x00, 0x00), {0x00, 0x00}}));
    // 129 = one opening byte and two four-byte instructions (8 × 16): 0x40 and then 0x48, each
    // carrying the page byte 0x5A at address 0.
    Pins head(avr.begin(), avr.begin() + 129);
    EXPECT_EQ(head, Cat({{0x00},
                         SB(0x00, 0x40),
                         SB(0x00, 0x00),
                         SB(0x00, 0x00),
                         SB(0x00, 0x5A),
                         SB(0x00, 0x48),
                         SB(0x00, 0x00),
                         SB(0x00, 0x00),
                         SB(0x00, 0x5A)}));
}

// Samples with one bit on D0 at the given indices, everything else noise on the other pins.
std::vector<uint8_t> SamplesWithBits(size_t n, uint32_t first, uint8_t value, uint32_t step = 2) {
    // Every sample that carries no bit is 0xFE, with D0 clear and all the other pins set, so a
    // decoder that reads any pin besides D0 would pick up the noise.
    std::vector<uint8_t> s(n, 0xFE);  // D0 low everywhere else
    // Bit 7 of the value goes at `first`, then each lower bit `step` samples later. For example,
    // first = 19 with step 2 puts bits at samples 19, 21, …, 33.
    for (int bit = 0; bit < 8; ++bit) s[first + step * bit] = uint8_t(0xFE | ((value >> (7 - bit)) & 1));
    return s;
}

TEST(FlashStaging, DecodersTakeTheirBitsFromTheStatedSamples) {
    // With step 2, SPI status bits lie at samples 19 to 33, the AVR echo bits at 36 to 50 and the
    // reply bits at 51 to 65, so these constants must point to 36 and 51.
    EXPECT_EQ(DecodeSpiStatus(SamplesWithBits(47, 19, 0xA5).data()), 0xA5);
    EXPECT_EQ(DecodeAvrByte(SamplesWithBits(67, 36, 0x53).data(), avr::kEchoFirstSample), 0x53);
    EXPECT_EQ(DecodeAvrByte(SamplesWithBits(67, 51, 0xAF).data(), avr::kReplyFirstSample), 0xAF);

    // Second data byte of a SPI read: samples 83, 85, ..., 97.
    std::vector<uint8_t> s = SamplesWithBits(200, 67 + 16, 0x3C);
    // The first data byte's samples, 67 to 81, are all noise with D0 low, so out[0] must come back
    // 0x00. The second byte starts 16 samples later.
    uint8_t out[2] = {};
    DecodeSpiRead(s.data(), 2, out);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x3C);

    // QPI status: high nibble in sample 1, low nibble in sample 3 (IO3..IO0 on D6, D3, D0, D4).
    uint8_t q[7] = {0xFF, pins::NibblePins(0x4), 0xFF, pins::NibblePins(0x2), 0xFF, 0xFF, 0xFF};
    // Samples 0, 2, 4, 5 and 6 are 0xFF, with every pin high, so only the clocked samples 1 and 3
    // may feed the result.
    EXPECT_EQ(DecodeQpiStatus(q), 0x42);
}

}  // namespace
}  // namespace vantrel::staging
