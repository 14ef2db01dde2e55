// The converter's register block as the panel decodes it: every field of the unit's variant lies
// inside the 512-byte block, decodes to a finite control value, and that value written back gives a
// word that decodes to the same value and keeps the bits the row keeps (a refresh followed by an
// unchanged write is no change); the input format names stay "Unlocked" for an unlocked input.
//
// Input: the unit_version the main window passes, then the register block (missing bytes read 0).
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "register_field_check.h"
#include "panels/converter/zna_format.h"
#include "panels/converter/zna_registers.h"
#include "panels/converter/zna_variant.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t unitVersion = data[0];
    std::array<uint8_t, 512> block{};
    std::memcpy(block.data(), data + 1, std::min(size - 1, block.size()));

    const uint32_t variant = zna::VariantOf(unitVersion).bits;
    for (const RegisterField& f : zna::kRegisterMap) {
        if (!f.AppliesTo(variant)) continue;
        FUZZ_CHECK(f.size >= 1 && f.size <= 4 && f.address + f.size <= block.size());
        const uint32_t word = ReadWord(block.data(), f.address, f.size);
        const double shown = f.codec.decode(FieldRaw(f, block.data()));
        FUZZ_CHECK(std::isfinite(shown));
        fuzz::CheckWriteBack(f, word, shown, shown);
    }

    for (uint32_t at : {16u, 18u}) {
        const uint8_t a = block[at], b = block[at + 1];
        const std::string name = zna::CalcFormatString(a, b);
        FUZZ_CHECK(!name.empty());
        if (!(b & 0x04)) FUZZ_CHECK(name == "Unlocked");
    }
    return 0;
}
