// Writes a firmware container of the layout compiled into the program, filled with synthetic images
// (synthetic_image.h): every FPGA image at its record's position with its size, each MCU image right
// after it, the ROM images at the positions of the ROM tables. The program reads it exactly as the
// real container. Zero runs are left as holes in the file, so the ~87 MB container costs little disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/synthetic_image.h"

namespace vantrel {

// An FPGA image that carries another version than the catalogue's (e.g. an older one, to put old
// firmware into a unit).
struct SyntheticVersion {
    uint32_t record;  // FIRMWARE_TABLE index
    uint32_t major;
    uint32_t minor;
};

struct SyntheticContainerOptions {
    std::vector<SyntheticVersion> versions;
    uint32_t pattern_stride = kSyntheticPatternStride;  // 0: pattern in every byte, no holes
};

// Creates (or replaces) the container at `path`. False, with the reason in `error` when given, when an
// option is out of range or the file cannot be written.
bool WriteSyntheticContainer(const std::string& path, const SyntheticContainerOptions& options,
                             std::string* error = nullptr);

}  // namespace vantrel
