#include "link/serial_flash.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "link/staging_flash.h"

namespace vantrel {

namespace {

constexpr uint8_t kBusyBits = 0x03;  // status: busy, write-enable latch
constexpr uint32_t kEraseProgressMax = 1200;
constexpr uint32_t kErasePollMs = 100;

// Status waits give up after this much clock time: a flash that stays busy far beyond its longest
// erase (or a unit whose flash does not answer, so that the status reads all ones) must not hold the
// program in the wait for ever.
constexpr uint64_t kChipEraseLimitMs = 600000;
constexpr uint64_t kSectorEraseLimitMs = 60000;

uint32_t CeilDiv(uint32_t n, uint32_t d) {
    return n / d + (n % d != 0);
}

// Every sequence leaves the wire's mode on its way out, whether it succeeded or not. Leave() does it
// before the scope ends and tells whether it went through; Stay() ends the scope without a word to the
// flash (a driver that refused a mask change is not talked to again, and a flash still erasing would
// ignore the exit). A driver error raised in the scope passes on without the exit: the unit is
// abandoned anyway.
class WireMode {
  public:
    explicit WireMode(FlashWire& wire) : wire_(wire), exceptions_(std::uncaught_exceptions()) {}
    WireMode(const WireMode&) = delete;
    WireMode& operator=(const WireMode&) = delete;
    // A driver error of the exit itself reaches the caller as it would from an explicit Leave().
    ~WireMode() noexcept(false) {
        if (armed_ && std::uncaught_exceptions() == exceptions_) Leave();
    }
    bool Leave() {
        armed_ = false;
        return wire_.LeaveMode();
    }
    void Stay() { armed_ = false; }

  private:
    FlashWire& wire_;
    int exceptions_;
    bool armed_ = true;
};

}  // namespace

bool SerialFlash::Wait(uint32_t sleep_ms, bool progress, uint64_t limit_ms) {
    const uint64_t start = clock_.NowMs();
    for (;;) {
        uint8_t status = 0;
        if (!wire_.ReadStatus(status)) return false;
        if (!progress) progress_.status().Checkpoint();
        if (!(status & kBusyBits)) return true;
        if (clock_.NowMs() - start >= limit_ms) return false;
        if (progress) progress_.Inc(1, true);
        if (sleep_ms) clock_.SleepMs(sleep_ms);
    }
}

bool SerialFlash::ChipErase(bool erase, bool wait) {
    if (!port_.Drain()) return false;
    progress_.Init(0, kEraseProgressMax, true);
    if (erase && !wire_.BeginChipErase()) return false;
    WireMode mode(wire_);
    if (erase && !wire_.SendChipErase()) return false;
    if (wait && !Wait(kErasePollMs, true, kChipEraseLimitMs)) return mode.Stay(), false;
    if (!mode.Leave()) return false;
    progress_.Val(kEraseProgressMax, true);
    return true;
}

bool SerialFlash::SectorErase(uint32_t address, uint8_t se_cmd) {
    if (!port_.Drain() || !wire_.BeginCommand()) return false;
    WireMode mode(wire_);
    if (!port_.Stage(wire_.SectorErase(address, se_cmd)) || !port_.Flush() ||
        !Wait(0, false, kSectorEraseLimitMs))
        return false;
    return mode.Leave();
}

bool SerialFlash::Program(uint32_t address, const uint8_t* data, uint32_t count) {
    clock_.SleepMs(500);
    const uint32_t perFlush = wire_.PagesPerFlush();
    const uint32_t steps = CeilDiv(count, staging::flash::kPageSize * perFlush);
    progress_.Init(0, float(steps), true);
    WireMode mode(wire_);
    if (!wire_.BeginPages()) return false;
    uint32_t pages = 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(count - done, staging::flash::kPageSize);
        stage_.clear();
        wire_.StagePage(stage_, address + done, data + done, n);
        // The whole page must fit: a data byte is never staged past the end of the buffer.
        if (!port_.Stage(stage_)) return false;
        done += n;
        if (++pages == perFlush || done == count) {
            pages = 0;
            if (!port_.Flush() || !port_.Drain()) return false;
            progress_.Inc(1, true);
        }
    }
    if (!mode.Leave()) return false;
    progress_.Val(float(steps), true);
    return true;
}

bool SerialFlash::ReadChunks(uint32_t address, uint8_t* out, const uint8_t* expect, uint32_t count,
                             bool progress) {
    const uint32_t chunkSize = wire_.ReadChunk();
    if (progress) progress_.Init(0, float(CeilDiv(count, chunkSize)), true);
    WireMode mode(wire_);
    if (!wire_.BeginRead()) return false;
    std::vector<uint8_t> chunk;
    if (expect) chunk.resize(std::min(count, chunkSize));
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(count - done, chunkSize);
        uint8_t* dst = expect ? chunk.data() : out + done;
        const FlashWire::Step step = wire_.Read(address, n, dst);
        if (step == FlashWire::Step::Lost) return mode.Stay(), false;
        if (step != FlashWire::Step::Done) return false;
        if (expect && std::memcmp(dst, expect + done, n) != 0) return false;
        address += n;
        done += n;
        if (progress) progress_.Inc(1, true);
    }
    return mode.Leave();
}

bool SerialFlash::Read(uint32_t address, uint8_t* out, uint32_t count, bool progress) {
    return ReadChunks(address, out, nullptr, count, progress);
}

bool SerialFlash::Verify(uint32_t address, const uint8_t* expect, uint32_t count) {
    return ReadChunks(address, nullptr, expect, count, true);
}

}  // namespace vantrel
