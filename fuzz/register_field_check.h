// The write-back check the register-block fuzz targets share: a field's control value written over
// the word it was read from.
#pragma once

#include <cstdint>

#include "fuzz_check.h"
#include "panels/common/register_field.h"

namespace vantrel::fuzz {

// `shown` (what the control shows of `word`) written back: the field then decodes to `expected` (the
// shown value itself, unless the control cannot write all it shows), no bit is set outside the field
// and the row's kept bits, and the kept bits are unchanged.
inline void CheckWriteBack(const RegisterField& f, uint32_t word, double shown, double expected) {
    const uint32_t written = FieldWord(f, word, shown);
    FUZZ_CHECK(f.codec.decode((written & f.mask) >> f.Shift()) == expected);
    FUZZ_CHECK((written & ~(f.mask | f.keep)) == 0);
    FUZZ_CHECK(((written ^ word) & f.keep) == 0);
}

}  // namespace vantrel::fuzz
