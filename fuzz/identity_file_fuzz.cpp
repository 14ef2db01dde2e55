// A bench unit's saved identity file: any text either reads into an identity that writes back as text
// reading to the same identity, or is refused with a StateFileError naming its line, leaving the
// identity it was read onto as it was. And the other way round: an identity whose strings are any the
// EEPROM record takes (the input cut at its NUL bytes into the four strings, at most 63 bytes each)
// writes one line a field and reads back equal.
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

// The four EEPROM strings from the input: its NUL-separated pieces, each cut to the record's limit.
emu::BridgeIdentity IdentityOfStrings(const uint8_t* data, size_t size) {
    std::string pieces[4];
    size_t piece = 0;
    for (size_t i = 0; i < size && piece < 4; ++i) {
        if (data[i] == 0) {
            ++piece;
        } else if (pieces[piece].size() < 63) {
            pieces[piece].push_back(static_cast<char>(data[i]));
        }
    }
    return {0x2E9B, 0x6000, pieces[0], pieces[1], pieces[2], pieces[3]};
}

void CheckStringsRoundTrip(const uint8_t* data, size_t size) {
    const emu::BridgeIdentity id = IdentityOfStrings(data, size);
    const std::string text = emu::IdentityText(id);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    FUZZ_CHECK(lines == 4u + !id.manufacturer.empty() + !id.manufacturer_id.empty());
    std::istringstream in(text);
    emu::BridgeIdentity back{0x0403, 0x6001, "other", "other", "", ""};
    emu::ReadIdentityText(in, back);
    FUZZ_CHECK(Same(back, id));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckStringsRoundTrip(data, size);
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
