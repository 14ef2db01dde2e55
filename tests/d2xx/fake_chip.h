// A bridge chip as the queue model sees it, with the buffers that make synchronous bit-bang stall.
//
// Bytes from the host wait in a buffer of `from_host` bytes and are clocked onto the pins one by one; in
// synchronous mode each clocked byte leaves one sample in a buffer of `to_host` bytes, and clocking stops
// while that buffer is full. A write that does not fit into the host buffer would wait for the USB
// timeout on a real chip; here it fails at once and `overflowed` tells.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "d2xx/ftdi_port.h"

namespace vantrel::ftdi::testing {

struct FakeChip : Transport {
    size_t from_host = 128;
    size_t to_host = 128;
    size_t packet = 62;  // most data bytes one fetch returns
    bool synchronous = true;
    uint8_t sample_xor = 0xA5;  // a sample is the pin byte with the inputs' bits flipped

    int stall_fetches = 0;  // the next fetches bring nothing (a slow chip)
    bool frozen = false;    // clocks nothing (a wedged chip)
    bool fail_writes = false;
    bool fail_reads = false;
    bool fail_purges = false;

    std::deque<uint8_t> pending;   // from the host, not yet on the pins
    std::deque<uint8_t> returned;  // towards the host
    std::vector<uint8_t> pins;     // every byte that reached the pins
    bool overflowed = false;
    size_t writes = 0, fetches = 0;

    int Write(const uint8_t* data, int n) override {
        ++writes;
        if (fail_writes) return -1;
        if (pending.size() + static_cast<size_t>(n) > from_host) {
            overflowed = true;
            return -1;
        }
        pending.insert(pending.end(), data, data + n);
        Clock();
        return n;
    }

    int Read(uint8_t* buffer, int max) override {
        ++fetches;
        if (fail_reads) return -1;
        if (stall_fetches > 0) {
            --stall_fetches;
            return 0;
        }
        size_t n = std::min({static_cast<size_t>(max), returned.size(), packet});
        std::copy_n(returned.begin(), n, buffer);
        returned.erase(returned.begin(), returned.begin() + static_cast<std::ptrdiff_t>(n));
        Clock();
        return static_cast<int>(n);
    }

    bool PurgeRx() override {
        if (fail_purges) return false;
        returned.clear();
        Clock();
        return true;
    }
    bool PurgeTx() override {
        if (fail_purges) return false;
        pending.clear();
        return true;
    }

    // The board sends bytes of its own (first-in first-out mode).
    void Send(std::vector<uint8_t> bytes) { returned.insert(returned.end(), bytes.begin(), bytes.end()); }

    void Clock() {
        if (frozen) return;
        while (!pending.empty() && (!synchronous || returned.size() < to_host)) {
            uint8_t b = pending.front();
            pending.pop_front();
            pins.push_back(b);
            if (synchronous) returned.push_back(static_cast<uint8_t>(b ^ sample_xor));
        }
    }
};

}  // namespace vantrel::ftdi::testing
