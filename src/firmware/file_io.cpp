#include "firmware/file_io.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vantrel::fileio {

namespace {

long ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return long(::getpid());
#endif
}

}  // namespace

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

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error) {
    // A name of this process and call of its own beside the target: two writers of the same file never
    // share a temporary file, and the rename stays within one file system.
    static std::atomic<uint64_t> calls{0};
    std::filesystem::path temp = path;
    temp += ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(calls.fetch_add(1));
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + " " + path.string() + ": " + std::strerror(err);
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return false;
    };
    std::FILE* f = std::fopen(temp.string().c_str(), "wb");
    if (!f) return fail("cannot create a temporary file for", errno);
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = errno;
    const bool flushed = written && std::fflush(f) == 0;
    if (written && !flushed) err = errno;
    const bool closed = std::fclose(f) == 0;
    if (flushed && !closed) err = errno;
    if (!written || !flushed || !closed) return fail("cannot write", err);
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) return fail("cannot replace", ec.value());
    return true;
}

}  // namespace vantrel::fileio
