#include "firmware/image_readers.h"

#include <array>
#include <memory>
#include <new>

#include "firmware/file_io.h"

namespace vantrel {

std::optional<std::vector<uint8_t>> NewImageBuffer(size_t capacity) {
    try {
        return std::vector<uint8_t>(capacity, 0xFF);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

uint8_t HEX_DIGIT(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<uint8_t>(c - U'0');
    if (c >= U'A' && c <= U'F') return static_cast<uint8_t>(c - U'A' + 10);
    if (c >= U'a' && c <= U'f') return static_cast<uint8_t>(c - U'a' + 10);
    return 0;
}

uint8_t ReverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

namespace {

// Reads a text file line by line as characters. A byte-order mark at the start selects UTF-8,
// UTF-16 LE or UTF-16 BE; without one the text is taken as UTF-8, and every byte that does not
// form a valid UTF-8 sequence is one character of its own. Lines end at CR, LF or CR LF.
class TextLines {
  public:
    explicit TextLines(std::FILE* f) : f_(f) {
        Fill();
        if (Starts({0xEF, 0xBB, 0xBF})) {
            at_ = 3;
        } else if (Starts({0xFF, 0xFE})) {
            at_ = 2, enc_ = Encoding::kUtf16Le;
        } else if (Starts({0xFE, 0xFF})) {
            at_ = 2, enc_ = Encoding::kUtf16Be;
        }
    }

    // The next line without its end; false at the end of the file (or on a read error).
    bool Next(std::u32string& line) {
        line.clear();
        int32_t c = Char();
        if (c < 0) return false;
        while (c >= 0) {
            if (c == U'\n') break;
            if (c == U'\r') {
                if (PeekChar() == U'\n') Char();
                break;
            }
            line.push_back(static_cast<char32_t>(c));
            c = Char();
        }
        return true;
    }

    bool ReadFailed() const { return failed_; }

  private:
    enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };

    template <size_t N>
    bool Starts(const uint8_t (&mark)[N]) const {
        if (len_ < N) return false;
        for (size_t i = 0; i < N; ++i)
            if (buf_[i] != mark[i]) return false;
        return true;
    }

    void Fill() {
        len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
        at_ = 0;
        if (len_ < buf_.size() && std::ferror(f_)) failed_ = true;
    }

    int Byte() {
        if (at_ == len_) {
            if (failed_ || len_ < buf_.size()) return -1;
            Fill();
            if (len_ == 0) return -1;
        }
        return buf_[at_++];
    }

    int PeekByte() {
        int b = Byte();
        if (b >= 0) --at_;
        return b;
    }

    int32_t PeekChar() {
        if (!hasPending_) pending_ = ReadChar(), hasPending_ = true;
        return pending_;
    }

    int32_t Char() {
        if (hasPending_) {
            hasPending_ = false;
            return pending_;
        }
        return ReadChar();
    }

    int32_t ReadChar() {
        int b0 = Byte();
        if (b0 < 0) return -1;
        if (enc_ != Encoding::kUtf8) {
            int b1 = Byte();
            if (b1 < 0) return -1;  // a lone trailing byte is not a character
            return enc_ == Encoding::kUtf16Le ? b0 | b1 << 8 : b0 << 8 | b1;
        }
        if (b0 < 0x80) return b0;
        int extra = 0;  // continuation bytes that follow a lead byte
        if (b0 >= 0xC2 && b0 <= 0xDF)
            extra = 1;
        else if (b0 >= 0xE0 && b0 <= 0xEF)
            extra = 2;
        else if (b0 >= 0xF0 && b0 <= 0xF4)
            extra = 3;
        else
            return 0xFFFD;
        int32_t cp = b0 & (0x3F >> extra);
        for (int i = 0; i < extra; ++i) {
            int b = PeekByte();
            if (b < 0 || (b & 0xC0) != 0x80) return 0xFFFD;
            Byte();
            cp = cp << 6 | (b & 0x3F);
        }
        return cp;
    }

    std::FILE* f_;
    std::array<uint8_t, 65536> buf_{};
    size_t len_ = 0;
    size_t at_ = 0;
    bool failed_ = false;
    Encoding enc_ = Encoding::kUtf8;
    int32_t pending_ = -1;
    bool hasPending_ = false;
};

}  // namespace

HexReadStatus ReadHexImage(const std::string& path, uint8_t* buffer, uint32_t& size, uint32_t limit,
                           bool reverse, uint64_t* data_bytes) {
    fileio::File file = fileio::OpenForReading(path);
    if (!file) return HexReadStatus::kCannotOpen;
    auto lines = std::make_unique<TextLines>(file.get());

    std::u32string line;
    uint64_t base = 0;
    uint64_t pos = 0;
    uint64_t stored = 0;  // data bytes written
    // Digit at character position p (counted from 1); positions past the end of the line read as 0,
    // as any other character that is not a hexadecimal digit.
    auto digit = [&line](size_t p) -> uint32_t { return p <= line.size() ? HEX_DIGIT(line[p - 1]) : 0; };
    auto byteAt = [&digit](size_t p) -> uint32_t { return digit(p) << 4 | digit(p + 1); };
    auto wordAt = [&byteAt](size_t p) -> uint32_t { return byteAt(p) << 8 | byteAt(p + 2); };

    while (lines->Next(line)) {
        if (line.size() <= 9 || line[0] != U':') continue;
        uint32_t count = byteAt(2);
        uint32_t address = wordAt(4);
        uint32_t type = byteAt(8);
        if (type == 0x01) break;
        if (type == 0x02) base = uint64_t{wordAt(10)} << 4;
        if (type == 0x04) base = uint64_t{wordAt(10)} << 16;
        if (type != 0x00) continue;
        pos = base + address;
        // The record's end, not only each byte, is held to the limit: an empty record stores nothing
        // but its position still becomes the image size.
        if (pos + count > limit) return HexReadStatus::kBeyondLimit;
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t b = static_cast<uint8_t>(byteAt(10 + 2 * k));
            if (reverse) b = ReverseBits(b);
            buffer[pos] = b;
            ++pos;
        }
        stored += count;
    }
    if (lines->ReadFailed()) return HexReadStatus::kReadError;
    size = static_cast<uint32_t>(pos);  // pos <= limit here, so it fits
    if (data_bytes) *data_bytes = stored;
    return HexReadStatus::kOk;
}

bool HEX_FILE_READ(const std::string& path, uint8_t* buffer, uint32_t& size, uint32_t limit, bool reverse) {
    return ReadHexImage(path, buffer, size, limit, reverse) == HexReadStatus::kOk;
}

bool BIN_FILE_READ(const std::string& path, uint8_t* buffer, uint32_t& size, uint32_t limit,
                   MessageSink& messages) {
    fileio::File file = fileio::OpenForReading(path);
    if (!file) {
        messages.Error("Opening " + path);
        return false;
    }
    uint64_t n = 0;
    if (!fileio::Length(file.get(), n)) {
        messages.Error("Reading " + path);
        return false;
    }
    if (n == 0) {
        messages.Error("File " + path + " is empty!");
        return false;
    }
    if (n > limit) {
        messages.Error("File " + path + " " + std::to_string(n) + "/" + std::to_string(limit) +
                       " is greater than Serial Flash!");
        return false;
    }
    if (!fileio::ReadExactly(file.get(), buffer, static_cast<size_t>(n))) {
        messages.Error("Reading " + path);
        return false;
    }
    size = static_cast<uint32_t>(n);
    return true;
}

bool ReadImageToProgram(const std::string& path, ImageFileKind kind, uint8_t* buffer, uint32_t& size,
                        uint32_t limit, MessageSink& messages) {
    if (kind == ImageFileKind::kBinary) return BIN_FILE_READ(path, buffer, size, limit, messages);
    uint32_t read = 0;
    uint64_t data = 0;
    const bool reverse = kind == ImageFileKind::kHexReversed;
    const HexReadStatus status = ReadHexImage(path, buffer, read, limit, reverse, &data);
    if (status == HexReadStatus::kCannotOpen) messages.Error("Opening " + path);
    if (status != HexReadStatus::kOk) return false;
    if (data == 0) {
        messages.Error("File " + path + " holds no image data!");
        return false;
    }
    size = read;
    return true;
}

}  // namespace vantrel
