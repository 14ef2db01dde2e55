/*
 * Sends register bytes to a unit and keeps the session's mirror in step. A write whose masked bits
 * already match the mirror is skipped unless it is forced.
 */
#include "session/register_writer.h"

#include <algorithm>

namespace vantrel {

bool RegisterWriter::Write(uint32_t index, uint32_t address, const uint8_t* bytes, uint32_t count, bool always,
                           const uint8_t* compare) {
    RegisterBlock& mirror = session_.rx_reg;
    // A range reaching past the mirror's end is always written and never stored in the mirror.
    const bool mirrored = address + count <= mirror.size();
    if (mirrored && !always) {
        bool differs = false;
        for (uint32_t i = 0; i < count && !differs; ++i) {
            const uint8_t m = compare ? compare[i] : 0xFF;
            differs = ((mirror[address + i] ^ bytes[i]) & m) != 0;
        }
        if (!differs) return false;
    }
    io_.FPGA_WRITE_BYTES(index, bytes, address, count);
    if (mirrored) std::copy(bytes, bytes + count, mirror.begin() + address);
    return true;
}

}  // namespace vantrel
