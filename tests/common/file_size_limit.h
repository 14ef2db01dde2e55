// A real failed write for the tests of files written through a temporary file: while this object
// lives, the process may not write any file past `bytes` (the system's file size limit), so a write of
// a larger file fails part-way with EFBIG, as on a full disk. The signal the system sends for such a
// write is ignored meanwhile.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::test_common {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before_), 0);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit before_{};
    void (*signal_)(int) = SIG_DFL;
};

// Every regular file of a folder (not its subfolders) by name, with its bytes.
inline std::map<std::string, std::vector<char>> FolderFiles(const std::filesystem::path& dir) {
    std::map<std::string, std::vector<char>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::FILE* f = std::fopen(entry.path().string().c_str(), "rb");
        std::vector<char> bytes(size_t(entry.file_size()));
        if (f) {
            const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
            bytes.resize(got);
            std::fclose(f);
        }
        files[entry.path().filename().string()] = std::move(bytes);
    }
    return files;
}

}  // namespace vantrel::test_common
