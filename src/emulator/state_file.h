// One file of a bench device's saved state, written through a temporary file renamed into place: a
// save that fails (disk full, file size limit, folder gone) leaves the file as the last good save left
// it, and says so on the standard error stream; the next save of the device tries again.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "firmware/file_io.h"

namespace vantrel::emu {

// `Bytes`: anything WriteFileAtomically takes (a byte span or a text).
template <typename Bytes>
bool WriteStateFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::string error;
    if (fileio::WriteFileAtomically(path, bytes, &error)) return true;
    std::fprintf(stderr, "device bench: %s; the earlier saved file is kept\n", error.c_str());
    return false;
}

}  // namespace vantrel::emu
