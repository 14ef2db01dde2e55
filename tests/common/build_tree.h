// Build-output trees for the container generator: Intel HEX and binary build outputs of firmware
// records, a ROM index and its ROM files, and a factory settings file naming them, written into a
// scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "firmware/catalogue.h"
#include "firmware/image_readers.h"
#include "firmware/synthetic_image.h"

namespace vantrel::test_common {

inline void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    WriteFileBytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One Intel HEX record with its checksum.
inline std::string HexRecord(uint8_t type, uint16_t address, std::span<const uint8_t> data) {
    char buf[16];
    std::string line = ":";
    uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(buf, sizeof buf, "%02X%04X%02X", unsigned(data.size()), unsigned(address), unsigned(type));
    line += buf;
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
        line += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X", unsigned((0x100 - (sum & 0xFF)) & 0xFF));
    return line + buf + "\r\n";
}

// `image` as Intel HEX (16-byte data records, extended linear address records where the upper address
// changes, an end record), every byte bit-reversed when `reverse`. With `skip_erased` the records that
// would hold only FFh are left out (the reader leaves those bytes FFh anyway), except the last one, so
// that the reader still returns the image's full size.
inline std::string IntelHex(std::span<const uint8_t> image, bool reverse, bool skip_erased) {
    std::string text;
    uint32_t upper = 0;
    for (size_t at = 0; at < image.size(); at += 16) {
        const size_t n = std::min<size_t>(16, image.size() - at);
        std::span<const uint8_t> chunk = image.subspan(at, n);
        const bool last = at + n == image.size();
        if (skip_erased && !last && std::all_of(chunk.begin(), chunk.end(), [](uint8_t b) { return b == 0xFF; }))
            continue;
        if ((at >> 16) != upper) {
            upper = static_cast<uint32_t>(at >> 16);
            const uint8_t ext[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            text += HexRecord(0x04, 0, ext);
        }
        std::vector<uint8_t> data(chunk.begin(), chunk.end());
        if (reverse)
            for (uint8_t& b : data) b = ReverseBits(b);
        text += HexRecord(0x00, static_cast<uint16_t>(at & 0xFFFF), data);
    }
    return text + HexRecord(0x01, 0, {});
}

// The FPGA image of catalogue record `record` (its fpga_size bytes) that the bench's FPGA boots: the
// synthetic image with every byte it leaves zero set to FFh (so that a HEX build output of it stays
// small) and its checksum made good again.
inline std::vector<uint8_t> BuildOutputFpgaImage(uint32_t record) {
    std::vector<uint8_t> image = BuildSyntheticFpgaImage(record);
    for (size_t i = kSyntheticHeaderSize; i < image.size(); ++i)
        if (image[i] == 0) image[i] = 0xFF;
    const uint32_t crc = Crc32(image.data() + 12, image.size() - 12);
    for (int k = 0; k < 4; ++k) image[8 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    return image;
}

// A ROM file: one value a line, alternately decimal and '$' hexadecimal.
inline std::string RomFileText(std::span<const uint8_t> bytes) {
    std::string text;
    char buf[16];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i % 2 ? "$%X\r\n" : "%u\r\n", unsigned(bytes[i]));
        text += buf;
    }
    return text;
}

// Writes the build output of `fw` with `image` in the form its image_kind asks for, under `root`.
inline void WriteFpgaBuildOutput(const std::filesystem::path& root, const FIRMWARE_TYPE& fw,
                                 std::span<const uint8_t> image) {
    if (fw.image_kind == 2)
        WriteFileBytes(root / fw.image_path, image);
    else
        WriteFileText(root / fw.image_path, IntelHex(image, fw.image_kind == 1, true));
}

}  // namespace vantrel::test_common
