// Small binary-file helpers shared by the image readers, the container reader and the generator.
// 64-bit offsets throughout: the container is larger than any 32-bit signed offset would need to be
// on some platforms, and build outputs are not trusted to be small.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vantrel::fileio {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens an existing regular file for binary reading; null when it cannot be opened (missing,
// unreadable, or a directory).
File OpenForReading(const std::string& path);

bool Seek(std::FILE* f, uint64_t position);

// Length of an open file; false when it cannot be told. Leaves the position at the start.
bool Length(std::FILE* f, uint64_t& length);

// Reads exactly `n` bytes; false on a read error or when the file ends first.
bool ReadExactly(std::FILE* f, uint8_t* dst, size_t n);

}  // namespace vantrel::fileio
