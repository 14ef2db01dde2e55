// A panel's variant: the bits that say which model (and which revision of it) the panel shows. Rows
// of the layout and of the register field table carry a condition on these bits; the panel's named
// variant flags and variant numbers are read-only views of what the panel holds, so the bits stay the
// one place the variant lives. No user interface toolkit here.
#pragma once

#include <cstdint>

#include "firmware/catalogue.h"

namespace vantrel {

// The variant of the unit a panel is handed on a poll.
struct PanelVariant {
    // Tells arrangements apart (the converter's unit_version; the multiviewer's window count, model and
    // revision): a new key switches the panel off before anything else.
    uint32_t key;
    // Variant bits: the conditions of layout rows, register fields and text fields test these.
    uint32_t bits;
    // The firmware the unit must run; nullptr when the variant names none (always an update).
    const FIRMWARE_TYPE* firmware;
};

// A row applies when any of `when_any` is set (0: every variant) and none of `when_none`.
constexpr bool VariantApplies(uint32_t variant, uint32_t when_any, uint32_t when_none) {
    return (when_any == 0 || (variant & when_any) != 0) && (variant & when_none) == 0;
}

// One named flag of the variant bits a panel holds (dev_KJ, SYA_detect, ...).
class VariantFlag {
  public:
    constexpr VariantFlag(const uint32_t& bits, uint32_t bit) : bits_(bits), bit_(bit) {}
    VariantFlag(const VariantFlag&) = delete;
    VariantFlag& operator=(const VariantFlag&) = delete;
    constexpr operator bool() const { return (bits_ & bit_) != 0; }

  private:
    const uint32_t& bits_;
    uint32_t bit_;
};

// One byte of the variant key a panel holds (dev_VERSION, Num_Windows, ...): 255 before any unit.
class VariantByte {
  public:
    constexpr VariantByte(const uint32_t& key, unsigned shift) : key_(key), shift_(shift) {}
    VariantByte(const VariantByte&) = delete;
    VariantByte& operator=(const VariantByte&) = delete;
    constexpr operator uint8_t() const { return static_cast<uint8_t>(key_ >> shift_); }

  private:
    const uint32_t& key_;
    unsigned shift_;
};

}  // namespace vantrel
