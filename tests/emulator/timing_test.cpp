// The sample timing of the bridge against the sample indices the link's later readers use: the SPI
// flash status read, the four-line (QPI) read and the MCU's echo and reply bytes. Minimal responders
// stand in for the flash and MCU models; they fix which clock edge such a model must drive on.
#include <gtest/gtest.h>

#include "wire.h"

namespace vantrel::emu::testing {
namespace {

// A serial flash answering "read status" (05h) in SPI mode 0: bits in on D4 at rising edges while
// select (D2) is low; the reply leaves on D0, each bit presented at a falling edge.
class SpiStatusResponder : public PinComponent {
  public:
    explicit SpiStatusResponder(uint8_t status) : status_(status) {}
    void OnPins(uint8_t before, uint8_t after, uint64_t) override {
        if (after & pins::D2) {
            bits_ = 0, command_ = 0, drive_mask_ = 0;
            return;
        }
        bool rise = !(before & pins::D1) && (after & pins::D1), fall = (before & pins::D1) && !(after & pins::D1);
        if (rise && bits_ < 8) {
            command_ = uint8_t(command_ << 1 | ((after & pins::D4) ? 1 : 0));
            ++bits_;
        } else if (rise) {
            ++bits_;
        }
        if (fall && bits_ >= 8 && command_ == 0x05) {
            int out = bits_ - 8;  // index of the reply bit to present now
            drive_mask_ = pins::D0;
            drive_levels_ = ((status_ >> (7 - (out % 8))) & 1) ? pins::D0 : 0;
        }
    }

  private:
    uint8_t status_;
    int bits_ = 0;
    uint8_t command_ = 0;
};

// An MCU in serial programming mode (reset D5 low): four-byte instructions in on D4 at rising edges;
// MISO (D0) changes at rising edges too, carrying byte 2 back during byte 3 and the reply in byte 4.
class McuResponder : public PinComponent {
  public:
    explicit McuResponder(uint8_t reply) : reply_(reply) { drive_mask_ = pins::D0; }
    void OnPins(uint8_t before, uint8_t after, uint64_t) override {
        if (after & pins::D5) {
            n_ = 0;
            return;
        }
        if (!(before & pins::D1) && (after & pins::D1)) {
            received_ = received_ << 1 | ((after & pins::D4) ? 1u : 0u);
            int in_byte = n_ % 8, byte = n_ / 8;
            if (byte == 2) out_ = (received_ >> (in_byte + 1)) & 0xFF;  // the second byte as received
            if (byte == 3) out_ = reply_;
            drive_levels_ = (byte >= 2 && ((out_ >> (7 - in_byte)) & 1)) ? pins::D0 : 0;
            n_ = (n_ + 1) % 32;
        }
    }

  private:
    uint8_t reply_;
    int n_ = 0;
    uint32_t received_ = 0;
    uint32_t out_ = 0;
};

using TimingTest = BenchFixture;

TEST_F(TimingTest, SpiStatusBitsLandOnTheSamplesOfTheClockHighBytes) {
    Device& d = bench.AddDevice({.serial = "BARE0001", .bus = BusVariant::None});
    d.Attach(std::make_shared<SpiStatusResponder>(0xA3));
    ASSERT_TRUE(wire.Open("BARE0001", 0x96, 0xA4));
    staging::Pins p = {0x84, 0x80};
    staging::SerialByte(p, 0x80, 0x05);
    staging::SerialByte(p, 0x80, 0x00);
    p.push_back(0x80);
    p.insert(p.end(), 12, 0x84);
    ASSERT_EQ(p.size(), 47u);
    ASSERT_TRUE(wire.Drain());
    ASSERT_TRUE(wire.Flush(p));
    auto s = wire.Read(47);
    ASSERT_EQ(s.size(), 47u);
    uint8_t status = 0;
    for (int k = 19; k <= 33; k += 2) status = uint8_t(status << 1 | (s[k] & 0x01));
    EXPECT_EQ(status, 0xA3);
    ASSERT_TRUE(wire.Close());
}

TEST_F(TimingTest, McuEchoAndReplyLandOnTheSamplesTheLinkReads) {
    Device& d = bench.AddDevice({.serial = "BARE0002", .bus = BusVariant::None});
    d.Attach(std::make_shared<McuResponder>(0x1E));
    ASSERT_TRUE(wire.Open("BARE0002", 0x32, 0x20, 10000));
    ASSERT_TRUE(wire.PinsWrite(0x00));  // reset asserted: programming mode
    staging::Pins p = {0x00};
    for (uint8_t b : {0xAC, 0x53, 0x00, 0x00}) staging::SerialByte(p, 0x00, b);
    p.insert(p.end(), {0x00, 0x00});
    ASSERT_EQ(p.size(), 67u);
    ASSERT_TRUE(wire.Drain());
    ASSERT_TRUE(wire.Flush(p));
    auto s = wire.Read(67);
    ASSERT_EQ(s.size(), 67u);
    uint8_t echo = 0, reply = 0;
    for (int k = 36; k <= 50; k += 2) echo = uint8_t(echo << 1 | (s[k] & 0x01));
    for (int k = 51; k <= 65; k += 2) reply = uint8_t(reply << 1 | (s[k] & 0x01));
    EXPECT_EQ(echo, 0x53);
    EXPECT_EQ(reply, 0x1E);
    ASSERT_TRUE(wire.Close());
}

// The QPI verify reads nibbles with the same clocks as the four-line register read; the FPGA's
// falling-edge presentation is the model a QPI flash follows.
TEST_F(TimingTest, FourLineNibblesLandOnSamplesOneAndThreeOfEachByte) {
    Device& d = bench.AddDevice({.serial = "YRB3A0F2"});
    std::vector<uint8_t> data = {0x0F, 0xF0, 0x96};
    d.SetRegisters(0x40, data);
    std::vector<uint8_t> s;
    ASSERT_EQ(wire.ReadFourLine("YRB3A0F2", 0x40, 3, &s), data);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(staging::DecodeFourLine(s[4 * j + 1], s[4 * j + 1]) >> 4, data[j] >> 4);
        EXPECT_EQ(staging::DecodeFourLine(s[4 * j + 3], s[4 * j + 3]) & 0x0F, data[j] & 0x0F);
    }
}

}  // namespace
}  // namespace vantrel::emu::testing
