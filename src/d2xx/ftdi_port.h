// The receive and transmit queues of one open bridge chip, kept by the library itself.
//
// The USB library underneath has no queue status: it can only send bytes to the chip and fetch what the
// chip has returned. The driver interface, however, reports the bytes waiting in its receive queue and
// its transmit queue, and the link polls those counts. SamplePort keeps that receive queue:
//
// - In synchronous bit-bang mode every byte written drives the pins once and the chip returns one
//   sample of the pins for it. A write therefore leaves the port owing as many samples as bytes were
//   written, and the write does not return before those samples have been fetched into the queue.
// - The chip stops clocking pin bytes out while its buffer towards the host is full, and it accepts no
//   more bytes from the host while its buffer from the host is full; a write much larger than both
//   would stall for good if nothing were read meanwhile. A transport that can stream (Streams()) hands
//   the whole write to the chip while fetching its samples at the same time, as the chip's own driver
//   does: one USB transfer out, transfers in kept pending until every sample is in. Over any other
//   transport writes go in chunks no larger than the chip's buffer from the host, and each chunk's
//   samples are fetched before the next chunk goes out.
// - Once a write has returned, every byte of it has reached the pins: the transmit queue is 0.
// - In any other mode nothing is owed; whatever the chip sends is queued when the status is asked for
//   or a read needs more than the queue holds.
//
// Waits never block forever: fetching owed samples gives up after the write timeout (an unanswered
// write is an I/O error; a stream gives up once nothing has moved for that long), and a read with read
// timeout 0 waits only for samples still owed.
#pragma once

#include <cstdint>
#include <deque>

#include "d2xx/ftd2xx.h"
#include "link/clock.h"

namespace vantrel::ftdi {

// The chip as the port sees it: the USB library for real hardware, a model in tests.
class Transport {
  public:
    virtual ~Transport() = default;
    // Hands all n bytes to the chip. Returns n, or a negative value on failure.
    virtual int Write(const uint8_t* data, int n) = 0;
    // Fetches at most max bytes the chip has returned: 0 when nothing has arrived within one USB
    // round trip, negative on failure.
    virtual int Read(uint8_t* buffer, int max) = 0;
    // Empty the chip's buffer towards the host, and towards the pins.
    virtual bool PurgeRx() = 0;
    virtual bool PurgeTx() = 0;

    // Streaming: all n bytes handed to the chip while what it returns is fetched meanwhile, appended to
    // `into`, until `want` bytes have come (more may come with the last fetch). It gives up when nothing
    // has moved for `stall_ms` of `clock` time, or at a failed transfer.
    struct Streamed {
        size_t sent = 0;      // bytes the chip took
        size_t fetched = 0;   // bytes appended to `into`
        bool failed = false;  // a transfer failed (the chip is gone, or the bus failed)
    };
    virtual bool Streams() const { return false; }
    virtual Streamed Stream(const uint8_t* data, size_t n, size_t want, std::deque<uint8_t>& into,
                            Clock& clock, uint32_t stall_ms) {
        static_cast<void>(data), static_cast<void>(n), static_cast<void>(want), static_cast<void>(into);
        static_cast<void>(clock), static_cast<void>(stall_ms);
        return {0, 0, true};
    }
};

class SamplePort {
  public:
    // Timeout used when none (0) is set: the link never waits for a write longer than this.
    static constexpr uint32_t kDefaultWriteTimeoutMs = 5000;
    // After a fetch that brought nothing, the next one waits this long.
    static constexpr uint32_t kRetryMs = 1;

    SamplePort(Transport& transport, Clock& clock, uint32_t pin_chunk);

    // Set after a successful bit-mode change: true for synchronous bit-bang.
    void SetSynchronous(bool on) { synchronous_ = on; }
    bool Synchronous() const { return synchronous_; }

    // Read timeout 0: a read returns what is queued plus samples still owed. Write timeout 0: the
    // default above.
    void SetTimeouts(uint32_t read_ms, uint32_t write_ms);
    uint32_t WriteTimeoutMs() const { return write_timeout_ms_; }

    FT_STATUS Write(const uint8_t* data, DWORD count, DWORD* written);
    FT_STATUS Read(uint8_t* buffer, DWORD count, DWORD* returned);
    FT_STATUS Status(DWORD* rx_bytes, DWORD* tx_bytes);
    // mask: FT_PURGE_RX and/or FT_PURGE_TX.
    FT_STATUS Purge(DWORD mask);
    // After a reset of the chip: nothing queued, nothing owed.
    void Forget();

    size_t Queued() const { return queue_.size(); }
    uint64_t Owed() const { return owed_; }

  private:
    enum class Fill { kFull, kShort, kFailed };

    // One fetch of at most `max` bytes into the queue; returns the count or a negative value.
    int FetchOnce(size_t max);
    // Fetches until the queue holds `target` bytes or `deadline_ms` has passed (at least one fetch).
    Fill FillTo(size_t target, uint64_t deadline_ms);

    Transport& transport_;
    Clock& clock_;
    uint32_t pin_chunk_;
    bool synchronous_ = false;
    uint32_t read_timeout_ms_ = 0;
    uint32_t write_timeout_ms_ = kDefaultWriteTimeoutMs;
    std::deque<uint8_t> queue_;
    uint64_t owed_ = 0;  // samples of written bytes not yet fetched
};

}  // namespace vantrel::ftdi
