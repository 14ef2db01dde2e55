#include "panels/converter/zna_variant.h"

#include <array>

namespace vantrel::zna {

namespace {

enum Model : uint8_t { kPQ1, kPQ2, kTWINE1, kTWINE2, kKJ };

struct VariantRow {
    Model model;
    uint32_t firmware_record;
};

// Index = unit_version.
constexpr std::array<VariantRow, 14> kVariants = {{
    {kPQ1, 0},     // RHA
    {kPQ1, 1},     // RHB
    {kPQ1, 1},     // RHC
    {kPQ2, 2},     // no unit code
    {kPQ2, 2},     // no unit code
    {kPQ2, 3},     // no unit code
    {kTWINE1, 4},  // ZNA
    {kTWINE2, 5},  // ZNB
    {kTWINE2, 5},  // ZNC
    {kTWINE2, 6},  // ZNE
    {kKJ, 7},      // KJA
    {kKJ, 8},      // KJB
    {kKJ, 8},      // KJC
    {kKJ, 9},      // KJD
}};

}  // namespace

Variant VariantOf(uint8_t unit_version) {
    Variant v;
    if (unit_version >= kVariants.size()) return v;
    const VariantRow& row = kVariants[unit_version];
    VariantFlags& f = v.flags;
    switch (row.model) {
        case kPQ1:
            f.PQ = f.PQ_V1 = true;
            break;
        case kPQ2:
            f.PQ = f.PQ_V2 = true;
            break;
        case kTWINE1:
            f.TWINE = f.TWINE_V1 = true;
            break;
        case kTWINE2:
            f.TWINE = f.TWINE_V2 = true;
            break;
        case kKJ:
            f.KJ = true;
            break;
    }
    v.firmware_record = row.firmware_record;
    return v;
}

bool IsShown(Shown when, const VariantFlags& v) {
    switch (when) {
        case Shown::Always:
            return true;
        case Shown::NotKJ:
            return v.PQ || v.TWINE;
        case Shown::TWINE:
            return v.TWINE;
        case Shown::PQorTWINE2:
            return v.PQ || v.TWINE_V2;
        case Shown::KJ:
            return v.KJ;
    }
    return false;
}

}  // namespace vantrel::zna
