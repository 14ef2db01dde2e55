// The bench as a driver library inside the test process.
//
// InProcessLibrary(bench) returns a SymbolSource whose Find(name) gives plain function pointers with
// the driver's exact signatures; each routes to that bench. A set of export names can be left out to
// stand for a driver that lacks them. Up to kInProcessSlots libraries may be alive at once (each takes
// a slot of generated entry points until it is destroyed).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "emulator/bench.h"
#include "link/d2xx_binding.h"

namespace vantrel::emu {

constexpr int kInProcessSlots = 16;

// Throws std::runtime_error when all slots are taken.
std::shared_ptr<d2xx::SymbolSource> InProcessLibrary(Bench& bench,
                                                     std::set<std::string> missing_exports = {});

}  // namespace vantrel::emu
