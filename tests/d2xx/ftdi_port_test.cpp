// The receive-queue model of the hardware driver library against a modelled chip on a virtual clock.
#include "d2xx/ftdi_port.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "fake_chip.h"

namespace vantrel::ftdi::testing {
namespace {

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return v;
}

std::vector<uint8_t> Samples(const std::vector<uint8_t>& pins, uint8_t x = 0xA5) {
    std::vector<uint8_t> v(pins);
    for (auto& b : v) b ^= x;
    return v;
}

struct PortTest : ::testing::Test {
    VirtualClock clock;
    FakeChip chip;
    SamplePort port{chip, clock, 128};

    PortTest() { port.SetSynchronous(true); }

    DWORD QueuedByStatus() {
        DWORD rx = 99, tx = 99;
        EXPECT_EQ(port.Status(&rx, &tx), FT_OK);
        EXPECT_EQ(tx, 0u);
        return rx;
    }
    std::vector<uint8_t> ReadBack(DWORD n) {
        std::vector<uint8_t> buf(n);
        DWORD got = 0;
        EXPECT_EQ(port.Read(buf.data(), n, &got), FT_OK);
        buf.resize(got);
        return buf;
    }
};

// Frames of every size the link sends: a single pin byte, around the chip's buffer size, a four-line
// read of 512 bytes (2051), a two-wire write of 512 bytes (12347), a full staging buffer.
TEST_F(PortTest, SynchronousWritesOfAnySizeReturnOneSamplePerByteInOrder) {
    for (size_t n : {1u, 127u, 128u, 129u, 2051u, 12347u, 65536u}) {
        SCOPED_TRACE(n);
        chip.pins.clear();
        chip.writes = 0;
        std::vector<uint8_t> data = Pattern(n);
        DWORD written = 0;
        ASSERT_EQ(port.Write(data.data(), static_cast<DWORD>(n), &written), FT_OK);
        EXPECT_EQ(written, n);
        EXPECT_FALSE(chip.overflowed);
        EXPECT_EQ(chip.pins, data);
        EXPECT_EQ(chip.writes, (n + 127) / 128);  // never more than the chip's buffer at once
        EXPECT_EQ(QueuedByStatus(), n);
        EXPECT_EQ(ReadBack(static_cast<DWORD>(n)), Samples(data));
        EXPECT_EQ(QueuedByStatus(), 0u);
        EXPECT_EQ(port.Owed(), 0u);
    }
}

// A four-line register read reads back all but the samples of the three closing bytes; they stay
// queued until a purge.
TEST_F(PortTest, ReadTakesTheOldestSamplesAndLeavesTheRestUntilAPurge) {
    std::vector<uint8_t> frame = Pattern(2051);
    DWORD written = 0;
    ASSERT_EQ(port.Write(frame.data(), 2051, &written), FT_OK);
    std::vector<uint8_t> first = ReadBack(2048);
    EXPECT_EQ(first, Samples(std::vector<uint8_t>(frame.begin(), frame.begin() + 2048)));
    EXPECT_EQ(QueuedByStatus(), 3u);

    ASSERT_EQ(port.Purge(FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    EXPECT_EQ(QueuedByStatus(), 0u);

    // The next frame's samples are its own.
    std::vector<uint8_t> pin = {0x48};
    ASSERT_EQ(port.Write(pin.data(), 1, &written), FT_OK);
    EXPECT_EQ(ReadBack(1), Samples(pin));
}

TEST_F(PortTest, ASlowChipIsWaitedForInSmallSteps) {
    chip.stall_fetches = 40;
    std::vector<uint8_t> data = Pattern(300);
    DWORD written = 0;
    ASSERT_EQ(port.Write(data.data(), 300, &written), FT_OK);
    EXPECT_EQ(written, 300u);
    EXPECT_EQ(QueuedByStatus(), 300u);
    EXPECT_GE(clock.NowMs(), 40u);
    EXPECT_LT(clock.NowMs(), 100u);
}

// A chip that stops clocking fails the write once the write timeout has passed, and no further chunk
// is pushed into it.
TEST_F(PortTest, AWedgedChipFailsTheWriteAfterTheWriteTimeout) {
    struct Case {
        DWORD write_timeout;
        uint64_t waited;
    };
    for (Case c : {Case{0, SamplePort::kDefaultWriteTimeoutMs}, Case{200, 200}, Case{5000, 5000}}) {
        SCOPED_TRACE(c.write_timeout);
        VirtualClock local_clock;
        FakeChip wedged;
        wedged.frozen = true;
        SamplePort p(wedged, local_clock, 128);
        p.SetSynchronous(true);
        p.SetTimeouts(0, c.write_timeout);
        std::vector<uint8_t> data = Pattern(1000);
        DWORD written = 0;
        EXPECT_EQ(p.Write(data.data(), 1000, &written), FT_IO_ERROR);
        EXPECT_EQ(written, 128u);
        EXPECT_EQ(wedged.writes, 1u);
        EXPECT_GE(local_clock.NowMs(), c.waited);
        EXPECT_LE(local_clock.NowMs(), c.waited + 2);
        EXPECT_EQ(p.Owed(), 128u);
    }
}

// Samples the chip delivers late are still collected by the status poll or the next read.
TEST_F(PortTest, SamplesOwedByAFailedWriteAreCollectedWhenTheChipResumes) {
    chip.frozen = true;
    port.SetTimeouts(0, 50);
    std::vector<uint8_t> data = Pattern(100);
    DWORD written = 0;
    ASSERT_EQ(port.Write(data.data(), 100, &written), FT_IO_ERROR);
    chip.frozen = false;
    chip.stall_fetches = 5;  // and it is slow to answer
    chip.Clock();
    EXPECT_EQ(ReadBack(100), Samples(data));  // read timeout 0 still waits for owed samples
    EXPECT_EQ(port.Owed(), 0u);
}

TEST_F(PortTest, AReadBeyondTheQueueWaitsOnlyForTheReadTimeout) {
    for (DWORD read_timeout : {0u, 100u}) {
        SCOPED_TRACE(read_timeout);
        port.SetTimeouts(read_timeout, 0);
        std::vector<uint8_t> data = Pattern(10);
        DWORD written = 0;
        ASSERT_EQ(port.Write(data.data(), 10, &written), FT_OK);
        uint64_t before = clock.NowMs();
        std::vector<uint8_t> got = ReadBack(64);
        EXPECT_EQ(got, Samples(data));
        EXPECT_GE(clock.NowMs() - before, read_timeout);
        EXPECT_LE(clock.NowMs() - before, read_timeout + 2);
    }
}

// Outside synchronous bit-bang nothing is owed: a write goes out whole, and bytes the board sends are
// found by the status poll.
TEST_F(PortTest, OutsideSynchronousModeWritesOweNothingAndBoardBytesAreQueued) {
    chip.synchronous = false;
    chip.from_host = 4096;
    port.SetSynchronous(false);
    std::vector<uint8_t> data = Pattern(1000);
    DWORD written = 0;
    ASSERT_EQ(port.Write(data.data(), 1000, &written), FT_OK);
    EXPECT_EQ(written, 1000u);
    EXPECT_EQ(chip.writes, 1u);
    EXPECT_EQ(port.Owed(), 0u);
    EXPECT_EQ(QueuedByStatus(), 0u);

    chip.Send({1, 2, 3});
    EXPECT_EQ(QueuedByStatus(), 3u);
    EXPECT_EQ(ReadBack(3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PortTest, TransportFailuresAreReportedAsIoErrors) {
    std::vector<uint8_t> data = Pattern(200);
    DWORD n = 0, rx = 0, tx = 0;
    uint8_t buf[8];

    chip.fail_writes = true;
    EXPECT_EQ(port.Write(data.data(), 200, &n), FT_IO_ERROR);
    EXPECT_EQ(n, 0u);
    chip.fail_writes = false;

    chip.fail_reads = true;
    EXPECT_EQ(port.Write(data.data(), 200, &n), FT_IO_ERROR);  // the samples cannot be fetched
    EXPECT_EQ(port.Status(&rx, &tx), FT_IO_ERROR);             // samples are owed
    EXPECT_EQ(port.Read(buf, 8, &n), FT_IO_ERROR);
    port.SetSynchronous(false);
    EXPECT_EQ(port.Status(&rx, &tx), FT_IO_ERROR);
    chip.fail_reads = false;

    chip.fail_purges = true;
    EXPECT_EQ(port.Purge(FT_PURGE_RX), FT_IO_ERROR);
    EXPECT_EQ(port.Purge(FT_PURGE_TX), FT_IO_ERROR);
}

TEST_F(PortTest, MissingBuffersAndUnknownPurgeBitsAreInvalidParameters) {
    uint8_t byte = 0;
    DWORD n = 0;
    EXPECT_EQ(port.Write(&byte, 1, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(port.Write(nullptr, 1, &n), FT_INVALID_PARAMETER);
    EXPECT_EQ(port.Read(&byte, 1, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(port.Read(nullptr, 1, &n), FT_INVALID_PARAMETER);
    EXPECT_EQ(port.Status(nullptr, &n), FT_INVALID_PARAMETER);
    EXPECT_EQ(port.Status(&n, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(port.Purge(4), FT_INVALID_PARAMETER);
    EXPECT_EQ(chip.writes + chip.fetches, 0u);

    // Nothing to write is not an error.
    EXPECT_EQ(port.Write(nullptr, 0, &n), FT_OK);
    EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace vantrel::ftdi::testing
