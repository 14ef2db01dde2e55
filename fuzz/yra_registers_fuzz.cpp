// The extended converter's register block as its panel decodes it, for each unit_version the main
// window passes: every field the variant refreshes lies inside the 512-byte block and decodes to a
// finite control value, and that value written back gives a word that decodes to the same value and
// keeps the bits the row keeps; the input status pairs read "Unlocked " unless locked to a format of
// the Input Mode list; the HDMI input type is empty while HDMI is unlocked; and the aspect preview the
// block selects, when the conversion takes its rows, gives regions inside their rasters and a finite
// picture.
//
// Input: the unit_version, then the register block (missing bytes read 0).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "register_field_check.h"
#include "panels/extended/yra_aspect.h"
#include "panels/extended/yra_format.h"
#include "panels/extended/yra_items.h"

using namespace vantrel;
using namespace vantrel::yra;

namespace {

constexpr size_t kBlock = 512;

void CheckFields(const std::array<uint8_t, kBlock>& block, uint32_t variant) {
    for (const RegisterField& f : RegisterMap()) {
        if (!f.AppliesTo(variant)) continue;
        FUZZ_CHECK(f.size >= 1 && f.size <= 4 && f.mask != 0 && f.address + f.size <= block.size());
        const uint32_t word = ReadWord(block.data(), f.address, f.size);
        const double shown = f.codec.decode(FieldRaw(f, block.data()));
        FUZZ_CHECK(std::isfinite(shown) && shown >= 0);
        fuzz::CheckWriteBack(f, word, shown, shown);
    }
}

InputFormat CheckStatusPair(const std::array<uint8_t, kBlock>& block, uint16_t at, StatusLayout layout) {
    const InputFormat f = DecodeInputFormat(block[at], block[at + 1], layout);
    FUZZ_CHECK(!f.text.empty());
    const uint8_t lock_bit = layout == StatusLayout::PQ3G ? 0x10 : 0x40;
    FUZZ_CHECK(f.locked == ((block[at + 1] & lock_bit) != 0));
    if (f.Recognised())
        FUZZ_CHECK(f.format_index < InputModeItems(layout == StatusLayout::PQ3G).size());
    else
        FUZZ_CHECK(f.text == kUnlockedText && f.format_index == 0);
    return f;
}

bool Inside(uint32_t x1, uint32_t x2, uint32_t w) { return x1 <= x2 && x2 < w; }

void CheckShapes(const PreviewScene& scene) {
    FUZZ_CHECK(std::isfinite(scene.width) && std::isfinite(scene.height));
    FUZZ_CHECK(scene.width > 0 && scene.height > 0);
    for (const PreviewShape& s : scene.shapes)
        FUZZ_CHECK(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2));
}

void CheckAspect(const std::array<uint8_t, kBlock>& block, bool pq_3g, const InputFormat& sdi,
                 const InputFormat& hdmi) {
    auto item = [&](const char* control) {
        const RegisterField* f = FindField(control);
        FUZZ_CHECK(f != nullptr);
        return int(f->codec.decode(FieldRaw(*f, block.data())));
    };
    const int in_mode = PreviewInputMode(block.data(), sdi, hdmi);
    const int out_mode = PreviewOutputMode(block.data());
    YRA_ASPECT_CONVERT_TYPE ac;
    if (!Calc_Aspect_Conversion(ac, pq_3g, in_mode, out_mode, item("Aspect_IA_ComboBox"),
                                item("Aspect_OA_ComboBox")))
        return;
    FUZZ_CHECK(ac.in_w > 0 && ac.in_h > 0 && ac.out_w > 0 && ac.out_h > 0);
    FUZZ_CHECK(Inside(ac.in_im_nc_x1, ac.in_im_nc_x2, ac.in_w) && Inside(ac.in_im_nc_y1, ac.in_im_nc_y2, ac.in_h));
    FUZZ_CHECK(Inside(ac.in_im_x1, ac.in_im_x2, ac.in_w) && Inside(ac.in_im_y1, ac.in_im_y2, ac.in_h));
    FUZZ_CHECK(ac.out_im_x1 >= 0 && ac.out_im_y1 >= 0);
    FUZZ_CHECK(Inside(uint32_t(ac.out_im_x1), uint32_t(ac.out_im_x2), ac.out_w) &&
               Inside(uint32_t(ac.out_im_y1), uint32_t(ac.out_im_y2), ac.out_h));
    for (float a : {ac.in_a, ac.in_pa, ac.out_a, ac.out_pa, ac.in_im_a, ac.out_im_a})
        FUZZ_CHECK(std::isfinite(a) && a > 0);
    PlacePreviews(ac);
    CheckShapes(AspectInPreview(ac));
    CheckShapes(AspectOutPreview(ac));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t variant = VariantBitsOf(data[0]);
    std::array<uint8_t, kBlock> block{};
    std::memcpy(block.data(), data + 1, std::min(size - 1, block.size()));

    CheckFields(block, variant);
    const bool pq_3g = (variant & kBitPQ_3G) != 0;
    const StatusLayout layout = LayoutOf(pq_3g);
    const InputFormat sdi = CheckStatusPair(block, kSdiStatusAddress, layout);
    const InputFormat hdmi = CheckStatusPair(block, kHdmiStatusAddress, layout);
    CheckStatusPair(block, kGenlockStatusAddress, layout);
    const std::string type = HdmiInputTypeText(hdmi.locked, block[kHdmiInputTypeAddress]);
    FUZZ_CHECK(hdmi.locked != type.empty());
    CheckAspect(block, pq_3g, sdi, hdmi);
    return 0;
}
