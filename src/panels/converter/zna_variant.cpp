#include "panels/converter/zna_variant.h"

#include <array>

namespace vantrel::zna {

namespace {

// Index = unit_version. A converter's variant number is the catalogue row of the code it was made
// for (3 to 5 were RHD, RHE and RHF before those units moved to the extended converter panel), so a
// variant runs the firmware record of that catalogue row.
constexpr std::array<uint32_t, 14> kVariantBits = {{
    kBitPQ | kBitPQ_V1,
    kBitPQ | kBitPQ_V1,
    kBitPQ | kBitPQ_V1,
    kBitPQ | kBitPQ_V2,
    kBitPQ | kBitPQ_V2,
    kBitPQ | kBitPQ_V2,
    kBitTWINE | kBitTWINE_V1,
    kBitTWINE | kBitTWINE_V2,
    kBitTWINE | kBitTWINE_V2,
    kBitTWINE | kBitTWINE_V2,
    kBitKJ,
    kBitKJ,
    kBitKJ,
    kBitKJ,
}};

}  // namespace

PanelVariant VariantOf(uint8_t unit_version) {
    if (unit_version >= kVariantBits.size()) return {unit_version, 0, nullptr};
    return {unit_version, kVariantBits[unit_version], &FirmwareOfRow(unit_version)};
}

}  // namespace vantrel::zna
