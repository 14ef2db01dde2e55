// The bridge in synchronous bit-bang mode, as the driver library gives it: open a unit by serial, set
// the pin direction mask, write pin bytes (each drives the output pins and queues one sample of all
// eight pins) and read the samples back. Pin bytes are staged in a buffer of kStagingBufferSize bytes
// and go out with one write (Flush); every wait goes through the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/clock.h"
#include "link/d2xx_binding.h"

namespace vantrel {

constexpr uint32_t kStagingBufferSize = 65536;

class BitBangPort {
  public:
    BitBangPort(d2xx::Binding& lib, Clock& clock);
    BitBangPort(const BitBangPort&) = delete;
    BitBangPort& operator=(const BitBangPort&) = delete;

    // Opens the unit with this serial (at most nine characters), resets it, sets the baud rate and the
    // transfer parameters, enters bit-bang mode with every pin an input, writes `preset` and then sets
    // the direction `mask`. A step that fails cycles the port and closes it.
    bool Open(const char* serial, uint8_t mask, uint32_t baud, uint8_t preset);
    // Leaves bit-bang mode and closes the unit: true when both went through.
    bool Close();
    // Cycles the USB port (the unit enumerates again), then closes.
    bool CycleClose();
    // Closes the unit, ignoring errors, when a driver error cut an operation short.
    void Abandon();
    bool IsOpen() const { return handle_ != nullptr; }
    // Makes every pin an input (the FPGA or MCU leaves reset) and writes `preset`, waits `settle_ms` (not
    // at all for 0) and closes the unit: true once the pins are released, whatever the close answers. A
    // failed release cycles the port and closes it.
    bool ReleaseAndClose(uint8_t preset, uint32_t settle_ms);

    bool SetMask(uint8_t mask);
    bool SetBaud(uint32_t baud);
    // The serial the open unit reports (FT_GetDeviceInfo): false when the driver does not answer.
    bool OpenSerial(char (&serial)[16]);

    // Empties both queues (and drops what is staged); polls every 5 ms until they are empty.
    bool Drain();
    // Drains, writes one pin byte and waits for its sample.
    bool PinsWrite(uint8_t b);

    // Staging, all or nothing: false (and nothing staged) when the bytes do not fit.
    bool Stage(uint8_t b);
    bool StageRepeat(uint8_t b, uint32_t n);
    bool Stage(const std::vector<uint8_t>& bytes) { return Stage(bytes.data(), bytes.size()); }
    bool Stage(const uint8_t* bytes, size_t n);
    // A serial byte (staging::SerialByte, 16 bytes) and a four-line byte (staging::QuadByte, 4 bytes).
    bool StageSerialByte(uint8_t base, uint8_t v);
    bool StageQuadByte(uint8_t base, uint8_t v);
    uint32_t Staged() const { return staged_; }
    // Drops what is staged.
    void Discard() { staged_ = 0; }
    // The staging buffer as it stands (its first Staged() bytes are what the next Flush sends).
    const std::vector<uint8_t>& Buffer() const { return buffer_; }
    // Sends what is staged in one write and waits until it is out and its samples are queued. False
    // when nothing is staged.
    bool Flush();

    // FT_Read of exactly `count` queued samples.
    bool ReadSamples(std::vector<uint8_t>& samples, uint32_t count);

  private:
    bool WriteWait(const uint8_t* data, uint32_t len);
    // Polls the queues every 5 ms (at most 5000 times) until the transmit queue is empty and at least
    // `rx` samples wait in the receive queue.
    bool WaitQueues(uint32_t rx);

    d2xx::Binding& lib_;
    Clock& clock_;
    FT_HANDLE handle_ = nullptr;
    std::vector<uint8_t> buffer_;
    uint32_t staged_ = 0;
};

}  // namespace vantrel
