// Small binary-file helpers shared by the image readers, the container reader, the generator and the
// emulated bench's state files.
// 64-bit offsets throughout: the container is larger than any 32-bit signed offset would need to be
// on some platforms, and build outputs are not trusted to be small.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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

// A file written beside its final place under a temporary name and renamed into place only by
// Commit, so that a run that fails part-way never leaves a truncated file where a finished one is
// expected (and any earlier file stays as it was). Destroying it without Commit removes the temporary
// file.
class PendingFile {
  public:
    PendingFile() = default;
    ~PendingFile() { Discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file in the folder of `final_path`; false when it cannot be created (the
    // folder is missing or not writable).
    bool Create(const std::string& final_path);
    bool Write(const void* data, size_t n);
    // Writes everything out (to the disk, not only to the system) and closes the temporary file; false
    // on any error.
    bool Finish();
    // Renames the finished temporary file over the final path; false when that fails.
    bool Commit();
    // Closes and removes the temporary file, if any.
    void Discard();

    const std::string& FinalPath() const { return final_path_; }

  private:
    File file_;
    std::string final_path_;
    std::string temp_path_;
};

// Writes `bytes` to a temporary file in `path`'s folder and renames it over `path` (a PendingFile), so
// that `path` holds either its earlier content or all of `bytes`, never part of them. False when the
// write or the rename failed: `path` is then as it was, no temporary file is left, and `error` (when
// given) says what failed, naming the file.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error = nullptr);
inline bool WriteFileAtomically(const std::filesystem::path& path, std::string_view text,
                                std::string* error = nullptr) {
    return WriteFileAtomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

}  // namespace vantrel::fileio
