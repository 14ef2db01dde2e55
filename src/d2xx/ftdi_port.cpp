#include "d2xx/ftdi_port.h"

#include <algorithm>
#include <array>

namespace vantrel::ftdi {

namespace {
// Largest single fetch; the USB library splits it into packets and strips their status bytes.
constexpr size_t kFetchBlock = 4096;
}  // namespace

SamplePort::SamplePort(Transport& transport, Clock& clock, uint32_t pin_chunk)
    : transport_(transport), clock_(clock), pin_chunk_(pin_chunk ? pin_chunk : 64) {}

void SamplePort::SetTimeouts(uint32_t read_ms, uint32_t write_ms) {
    read_timeout_ms_ = read_ms;
    write_timeout_ms_ = write_ms ? write_ms : kDefaultWriteTimeoutMs;
}

int SamplePort::FetchOnce(size_t max) {
    std::array<uint8_t, kFetchBlock> block;
    int got = transport_.Read(block.data(), static_cast<int>(std::min(max, block.size())));
    if (got > 0) {
        queue_.insert(queue_.end(), block.begin(), block.begin() + got);
        owed_ -= std::min<uint64_t>(owed_, static_cast<uint64_t>(got));
    }
    return got;
}

SamplePort::Fill SamplePort::FillTo(size_t target, uint64_t deadline_ms) {
    while (queue_.size() < target) {
        int got = FetchOnce(target - queue_.size());
        if (got < 0) return Fill::kFailed;
        if (got == 0) {
            if (clock_.NowMs() >= deadline_ms) return Fill::kShort;
            clock_.SleepMs(kRetryMs);
        }
    }
    return Fill::kFull;
}

FT_STATUS SamplePort::Write(const uint8_t* data, DWORD count, DWORD* written) {
    if (!written || (!data && count)) return FT_INVALID_PARAMETER;
    *written = 0;
    if (!synchronous_) {
        if (count == 0) return FT_OK;
        if (transport_.Write(data, static_cast<int>(count)) != static_cast<int>(count)) return FT_IO_ERROR;
        *written = count;
        return FT_OK;
    }
    if (transport_.Streams()) {
        if (count == 0) return FT_OK;
        // Samples still owed from before come first, then one for every byte of this write.
        const uint64_t want = owed_ + count;
        const Transport::Streamed r = transport_.Stream(data, count, want, queue_, clock_, write_timeout_ms_);
        *written = static_cast<DWORD>(r.sent);
        owed_ = want - std::min<uint64_t>(want, r.fetched);
        return r.failed || r.sent < count || owed_ ? FT_IO_ERROR : FT_OK;
    }
    for (DWORD offset = 0; offset < count;) {
        DWORD chunk = std::min<DWORD>(pin_chunk_, count - offset);
        if (transport_.Write(data + offset, static_cast<int>(chunk)) != static_cast<int>(chunk))
            return FT_IO_ERROR;
        offset += chunk;
        *written = offset;
        owed_ += chunk;
        // A chunk whose samples do not come back means the chip has stopped clocking pin bytes; the
        // next chunk could then never be taken, so the write ends here.
        if (FillTo(queue_.size() + owed_, clock_.NowMs() + write_timeout_ms_) != Fill::kFull)
            return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS SamplePort::Read(uint8_t* buffer, DWORD count, DWORD* returned) {
    if (!returned || (!buffer && count)) return FT_INVALID_PARAMETER;
    *returned = 0;
    if (queue_.size() < count) {
        uint64_t wait = read_timeout_ms_ ? read_timeout_ms_ : (owed_ ? write_timeout_ms_ : 0);
        if (FillTo(count, clock_.NowMs() + wait) == Fill::kFailed) return FT_IO_ERROR;
    }
    size_t n = std::min<size_t>(count, queue_.size());
    std::copy_n(queue_.begin(), n, buffer);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    *returned = static_cast<DWORD>(n);
    return FT_OK;
}

FT_STATUS SamplePort::Status(DWORD* rx_bytes, DWORD* tx_bytes) {
    if (!rx_bytes || !tx_bytes) return FT_INVALID_PARAMETER;
    // In synchronous bit-bang the chip returns nothing unasked; otherwise look for what it has sent.
    if (owed_ || !synchronous_) {
        if (FetchOnce(kFetchBlock) < 0) return FT_IO_ERROR;
    }
    *rx_bytes = static_cast<DWORD>(std::min<size_t>(queue_.size(), 0xFFFFFFFFu));
    *tx_bytes = 0;
    return FT_OK;
}

FT_STATUS SamplePort::Purge(DWORD mask) {
    if (mask & ~(FT_PURGE_RX | FT_PURGE_TX)) return FT_INVALID_PARAMETER;
    if (mask & FT_PURGE_RX) {
        if (!transport_.PurgeRx()) return FT_IO_ERROR;
        Forget();
    }
    if ((mask & FT_PURGE_TX) && !transport_.PurgeTx()) return FT_IO_ERROR;
    return FT_OK;
}

void SamplePort::Forget() {
    queue_.clear();
    owed_ = 0;
}

}  // namespace vantrel::ftdi
