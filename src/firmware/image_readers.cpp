#include "firmware/image_readers.h"

#include <array>
#include <memory>
#include <new>

#include "firmware/file_io.h"
#include "firmware/text_lines.h"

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
