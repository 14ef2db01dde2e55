#include "firmware/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vantrel::fileio {

File OpenForReading(const std::string& path) {
    std::error_code ec;
    // A directory opens for reading on some systems and then fails every read; refuse it here so
    // that it reports as a file that cannot be opened.
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    return File(std::fopen(path.c_str(), "rb"));
}

bool Seek(std::FILE* f, uint64_t position) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(position), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

bool Length(std::FILE* f, uint64_t& length) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return false;
    long long end = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return false;
    off_t end = ftello(f);
#endif
    if (end < 0 || !Seek(f, 0)) return false;
    length = static_cast<uint64_t>(end);
    return true;
}

bool ReadExactly(std::FILE* f, uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
        size_t got = std::fread(dst + done, 1, n - done, f);
        if (got == 0) return false;  // end of file or a read error: either way the bytes are not there
        done += got;
    }
    return true;
}

bool PendingFile::Create(const std::string& final_path) {
    Discard();
    final_path_ = final_path;
    const std::filesystem::path target(final_path);
    if (target.filename().empty()) return false;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // A name of this process's own, created exclusively (never an existing file), with the usual
    // permissions of a new file.
    static std::atomic<uint32_t> serial{0};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(serial.fetch_add(1)) + ".tmp";
        temp_path_ = (folder / name).string();
        fd = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        temp_path_.clear();
        return false;
    }
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
        ::close(fd);
        Discard();
        return false;
    }
    return true;
}

bool PendingFile::Write(const void* data, size_t n) {
    return file_ && (n == 0 || std::fwrite(data, 1, n, file_.get()) == n);
}

bool PendingFile::Finish() {
    if (!file_) return false;
    std::FILE* f = file_.release();
    bool ok = std::fflush(f) == 0 && std::ferror(f) == 0 && ::fsync(::fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool PendingFile::Commit() {
    if (file_ || temp_path_.empty()) return false;  // not finished
    std::error_code ec;
    std::filesystem::rename(temp_path_, final_path_, ec);
    if (ec) return false;
    temp_path_.clear();
    return true;
}

void PendingFile::Discard() {
    file_.reset();
    if (temp_path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(temp_path_, ec);
    temp_path_.clear();
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error) {
    PendingFile file;
    auto fail = [&](const char* what) {
        const int err = errno;
        if (error) *error = std::string(what) + " " + path.string() + ": " + std::strerror(err);
        return false;  // the temporary file goes with `file`
    };
    if (!file.Create(path.string())) return fail("cannot create a temporary file for");
    if (!file.Write(bytes.data(), bytes.size()) || !file.Finish()) return fail("cannot write");
    if (!file.Commit()) return fail("cannot replace");
    return true;
}

}  // namespace vantrel::fileio
