// A bench unit's saved identity file: any text either reads into an identity that writes back as text
// reading to the same identity, or is refused with a StateFileError naming its line, leaving the
// identity it was read onto as it was.
#include <sstream>
#include <string>

#include "emulator/bench_state.h"
#include "fuzz_check.h"

using namespace vantrel;

namespace {

bool Same(const emu::BridgeIdentity& a, const emu::BridgeIdentity& b) {
    return a.vendor_id == b.vendor_id && a.product_id == b.product_id && a.serial == b.serial &&
           a.description == b.description && a.manufacturer == b.manufacturer &&
           a.manufacturer_id == b.manufacturer_id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const emu::BridgeIdentity base{0x2E9B, 0x6000, "ZNA10234", "RV-TWINE", "", ""};
    emu::BridgeIdentity id = base;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        emu::ReadIdentityText(in, id, "fuzz.txt");
    } catch (const emu::StateFileError& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what.rfind("fuzz.txt:", 0) == 0 && what.size() > 9 && what[9] >= '1' && what[9] <= '9');
        FUZZ_CHECK(Same(id, base));
        return 0;
    }
    std::istringstream written(emu::IdentityText(id));
    emu::BridgeIdentity back;
    emu::ReadIdentityText(written, back);
    FUZZ_CHECK(Same(back, id));
    return 0;
}
