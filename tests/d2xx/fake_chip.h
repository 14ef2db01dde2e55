// A bridge chip as the queue model sees it, with the buffers that make synchronous bit-bang stall.
//
// Bytes from the host wait in a buffer of `from_host` bytes and are clocked onto the pins one by one; in
// synchronous mode each clocked byte leaves one sample in a buffer of `to_host` bytes, and clocking stops
// while that buffer is full. A write that does not fit into the host buffer would wait for the USB
// timeout on a real chip; here it fails at once and `overflowed` tells.
//
// Its EEPROM is 64 words read and written one at a time; `stuck_word` does not take writes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "d2xx/ftdi_eeprom.h"
#include "d2xx/ftdi_port.h"

namespace vantrel::ftdi::testing {

struct FakeChip : Transport, EepromAccess {
    std::array<uint16_t, kEepromWords> eeprom{};
    bool fail_eeprom_reads = false;
    bool fail_eeprom_writes = false;
    int stuck_word = -1;
    size_t eeprom_word_writes = 0;
    size_t write_preparations = 0;
    size_t write_endings = 0;

    bool ReadWord(uint8_t index, uint16_t& value) override {
        if (fail_eeprom_reads || index >= eeprom.size()) return false;
        value = eeprom[index];
        return true;
    }
    bool WriteWord(uint8_t index, uint16_t value) override {
        if (fail_eeprom_writes || index >= eeprom.size()) return false;
        ++eeprom_word_writes;
        if (index != stuck_word) eeprom[index] = value;
        return true;
    }
    bool BeginWrite() override {
        ++write_preparations;
        return true;
    }
    bool EndWrite() override {
        ++write_endings;
        return true;
    }
    EepromImage Image() const {
        EepromImage image{};
        for (size_t i = 0; i < eeprom.size(); ++i) {
            image[2 * i] = uint8_t(eeprom[i] & 0xFF);
            image[2 * i + 1] = uint8_t(eeprom[i] >> 8);
        }
        return image;
    }
    void Load(const EepromImage& image) {
        for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = uint16_t(image[2 * i] | (image[2 * i + 1] << 8));
    }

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
