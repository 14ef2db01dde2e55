// One file of a bench device's saved state, written through a temporary file renamed into place: a
// save that fails (disk full, file size limit, folder gone) leaves the file as the last good save left
// it, and says so on the standard error stream; the next save of the device tries again.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "firmware/file_io.h"

namespace vantrel::emu {

inline bool WriteStateFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::string error;
    if (fileio::WriteFileAtomically(path, bytes, &error)) return true;
    std::fprintf(stderr, "device bench: %s; the earlier saved file is kept\n", error.c_str());
    return false;
}

inline bool WriteStateFile(const std::filesystem::path& path, std::string_view text) {
    return WriteStateFile(path,
                          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace vantrel::emu
