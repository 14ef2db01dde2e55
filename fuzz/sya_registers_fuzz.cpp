// The multiviewer's register block as its panel decodes it, for each model of the family: every field
// the model refreshes lies inside the 512-byte block and decodes to a finite control value, and that
// value written back gives a word that decodes to the same value (a refresh followed by an unchanged
// write is no change; a 2-bit meter field's 3 writes back as 2) and leaves the bits outside the field
// as the row keeps them; the input status texts stay "Unlocked" for an unlocked input; the audio-meter pair fields of every window read a
// button the panel has, a button written reads back as the button the field can hold, and an "All"
// row changes only the pair block.
//
// Input: the model (index into the family's models), then the register block (missing bytes read 0).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "register_field_check.h"
#include "panels/multiviewer/sya_format.h"
#include "panels/multiviewer/sya_items.h"

using namespace vantrel;
using namespace vantrel::sya;

namespace {

constexpr size_t kBlock = 512;

void CheckFields(const std::array<uint8_t, kBlock>& block, uint32_t model) {
    for (const RegisterField& f : RegisterMap()) {
        if (!f.AppliesTo(model)) continue;
        FUZZ_CHECK(f.size >= 1 && f.size <= 4 && f.mask != 0);
        // A field beyond the block is written only, from a mirror word of 0.
        const bool mirrored = f.address + f.size <= block.size();
        const uint32_t word = mirrored ? ReadWord(block.data(), f.address, f.size) : 0;
        const double shown = f.codec.decode((word & f.mask) >> f.Shift());
        FUZZ_CHECK(std::isfinite(shown) && shown >= 0);
        // A 2-bit meter field holding 3 shows button 3, which writes 2 (the field's buttons write 0-2).
        const bool twoBitMeter = f.codec.decode == sya::codec::MeterTwoBit.decode;
        fuzz::CheckWriteBack(f, word, shown, twoBitMeter ? std::min(shown, 2.0) : shown);
    }
}

void CheckStatus(const std::array<uint8_t, kBlock>& block, uint8_t windows) {
    for (int n = 1; n <= windows; ++n) {
        const uint16_t at = InputStatusAddress(n);
        FUZZ_CHECK(at + 1u < block.size());
        const std::string text = CalcFormatString(block[at], block[at + 1]);
        FUZZ_CHECK(!text.empty());
        if (!(block[at + 1] & 0x04)) FUZZ_CHECK(text == "Unlocked");
    }
}

void CheckMeters(const std::array<uint8_t, kBlock>& block, uint8_t windows) {
    const MeterLayout layout = MeterLayoutOf(windows);
    const int highest = layout == MeterLayout::Nibble ? 4 : 3;  // a 2-bit field shows 0 to 3
    const int writable = layout == MeterLayout::Nibble ? 4 : 2;  // and a button writes at most 2
    const size_t pairs = MeterBlockSize(windows);
    FUZZ_CHECK(kMeterPairAddress + pairs <= block.size());
    for (Side side : {Side::Left, Side::Right}) {
        for (int n = 1; n <= windows; ++n) {
            const ByteBit field = MeterField(windows, n, side);
            if (layout == MeterLayout::None) {
                FUZZ_CHECK(field.mask == 0);
                continue;
            }
            FUZZ_CHECK(field.mask != 0 && field.address >= kMeterPairAddress &&
                       field.address < kMeterPairAddress + pairs);
            const uint8_t old = block[field.address];
            const int shown = MeterButton(windows, old, n, side);
            FUZZ_CHECK(shown >= 0 && shown <= highest);
            for (int k = 0; k <= 4; ++k) {
                const uint8_t now = MeterWrite(windows, old, n, side, k);
                FUZZ_CHECK(((now ^ old) & ~field.mask) == 0);
                FUZZ_CHECK(MeterButton(windows, now, n, side) == std::min(k, writable));
            }
        }
        for (int count = 0; count <= 4; ++count) {
            const std::vector<uint8_t> all = MeterAllBlock(block, windows, side, count);
            FUZZ_CHECK(all.size() == pairs);
            const bool changes = count <= writable;
            for (int n = 1; n <= windows && layout != MeterLayout::None; ++n) {
                const ByteBit field = MeterField(windows, n, side);
                const uint8_t byte = all[field.address - kMeterPairAddress];
                const int expected = changes ? count : MeterButton(windows, block[field.address], n, side);
                FUZZ_CHECK(MeterButton(windows, byte, n, side) == expected);
                // The other side of the same window is kept.
                const Side other = side == Side::Left ? Side::Right : Side::Left;
                const ByteBit otherField = MeterField(windows, n, other);
                if (otherField.address == field.address)
                    FUZZ_CHECK(MeterButton(windows, byte, n, other) ==
                               MeterButton(windows, block[field.address], n, other));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const ModelDef& model = kModels[data[0] % kModels.size()];
    std::array<uint8_t, kBlock> block{};
    std::memcpy(block.data(), data + 1, std::min(size - 1, block.size()));

    CheckFields(block, model.bit);
    CheckStatus(block, model.windows);
    CheckMeters(block, model.windows);
    return 0;
}
