// The converter family's variants: which flags a unit_version sets, which firmware record a unit of
// that variant must run, and the conditions under which a tab, row or register field is shown.
#pragma once

#include <cstdint>
#include <optional>

namespace vantrel::zna {

struct VariantFlags {
    bool PQ = false, PQ_V1 = false, PQ_V2 = false;
    bool TWINE = false, TWINE_V1 = false, TWINE_V2 = false, TWINE_V3 = false;  // no unit sets V3
    bool KJ = false;
    bool operator==(const VariantFlags&) const = default;
};

struct Variant {
    VariantFlags flags;
    // Record of FIRMWARE_TABLE whose latest version the unit must run; none for numbers this family
    // does not know, whose firmware is then always reported as needing an update.
    std::optional<uint32_t> firmware_record;
};

// Variant of a unit_version as the main window passes it (0..13 known, 14..255 none).
Variant VariantOf(uint8_t unit_version);

// When a tab, row or field is shown. TWINE 2 is the TWINE_V2 flag; "not KJ" means PQ or TWINE.
enum class Shown : uint8_t { Always, NotKJ, TWINE, PQorTWINE2, KJ };

bool IsShown(Shown when, const VariantFlags& v);

}  // namespace vantrel::zna
