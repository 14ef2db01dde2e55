// The converter family's variants: which variant bits a unit_version sets, which firmware record a
// unit of that variant must run, and the conditions under which a tab, row or register field applies.
#pragma once

#include <cstdint>

#include "panels/common/variant.h"

namespace vantrel::zna {

// Variant bits, one per variant flag of the panel.
constexpr uint32_t kBitPQ = 1u << 0, kBitPQ_V1 = 1u << 1, kBitPQ_V2 = 1u << 2;
constexpr uint32_t kBitTWINE = 1u << 3, kBitTWINE_V1 = 1u << 4, kBitTWINE_V2 = 1u << 5,
                   kBitTWINE_V3 = 1u << 6;  // no unit sets V3
constexpr uint32_t kBitKJ = 1u << 7;

// Conditions (when_any) of tabs, rows and fields. "Not KJ" means PQ or TWINE; TWINE 2 is TWINE_V2.
constexpr uint32_t kNotKJ = kBitPQ | kBitTWINE;
constexpr uint32_t kTWINE = kBitTWINE;
constexpr uint32_t kPQorTWINE2 = kBitPQ | kBitTWINE_V2;
constexpr uint32_t kKJ = kBitKJ;

// Variant of a unit_version as the main window passes it (0..13 known; 14..255 set no bit and name
// no firmware, which is then always reported as needing an update). The key is the unit_version.
PanelVariant VariantOf(uint8_t unit_version);

}  // namespace vantrel::zna
