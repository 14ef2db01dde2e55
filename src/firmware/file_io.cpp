#include "firmware/file_io.h"

#include <filesystem>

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

}  // namespace vantrel::fileio
