// The panels' register writes: to the unit through the link, and into the session's mirror, so that
// the next refresh shows what was written before the worker reads the block again.
#pragma once

#include <cstdint>

#include "link/unit_io.h"
#include "session/unit_session.h"

namespace vantrel {

class RegisterWriter {
  public:
    RegisterWriter(UnitIo& io, UnitSession& session) : io_(io), session_(session) {}

    // Writes `count` bytes at `address` of unit `index` when they differ from the mirror on the bits of
    // `compare` (one mask per byte; nullptr = all bits), or always; stores them into the mirror where it
    // holds them. A failed write is not reported (the next read shows the unit's own value). True when
    // written.
    bool Write(uint32_t index, uint32_t address, const uint8_t* bytes, uint32_t count, bool always,
               const uint8_t* compare = nullptr);

  private:
    UnitIo& io_;
    UnitSession& session_;
};

}  // namespace vantrel
