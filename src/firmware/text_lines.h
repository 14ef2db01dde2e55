// Reading a text file line by line, as the image readers and the container generator read their inputs.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vantrel {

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

}  // namespace vantrel
