#include "firmware/synthetic_image.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "firmware/catalogue.h"
#include "firmware/rom_tables.h"

namespace vantrel {

namespace {

// Image identities for the pattern: one tag per FPGA image, MCU image and ROM image.
uint32_t FpgaTag(uint32_t record) {
    return 0x100 + record;
}
uint32_t McuTag(uint32_t record) {
    return 0x200 + record;
}
uint32_t RomTag(uint8_t rom_num, uint32_t image) {
    return 0x300 + rom_num * 16u + image;
}

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t s = 1; s < 8; ++s)
        for (uint32_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t LoadBe16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t LoadBe32(const uint8_t* p) {
    return LoadBe16(p) << 16 | LoadBe16(p + 2);
}

void StoreBe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void StoreBe32(uint8_t* p, uint32_t v) {
    StoreBe16(p, v >> 16);
    StoreBe16(p + 2, v);
}

void FillPattern(std::span<uint8_t> image, uint32_t tag, size_t from, size_t to) {
    to = std::min(to, image.size());
    for (size_t i = from; i < to; ++i) image[i] = SyntheticPatternByte(tag, static_cast<uint32_t>(i));
}

}  // namespace

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    while (n >= 8) {
        uint32_t lo = c ^ LoadLe32(p);
        uint32_t hi = LoadLe32(p + 4);
        c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
            kCrc[3][hi & 0xFF] ^ kCrc[2][(hi >> 8) & 0xFF] ^ kCrc[1][(hi >> 16) & 0xFF] ^ kCrc[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) c = kCrc[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint8_t SyntheticPatternByte(uint32_t tag, uint32_t offset) {
    // A 64-bit finaliser over (tag, offset): neighbouring offsets and neighbouring tags give unrelated
    // bytes, so a shifted or swapped image never matches by accident.
    uint64_t x = uint64_t{tag} << 32 | offset;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<uint8_t>(x);
}

std::optional<SyntheticImageInfo> ParseSyntheticHeader(const uint8_t* flash, size_t n) {
    if (flash == nullptr || n < kSyntheticHeaderSize) return std::nullopt;
    if (!std::equal(kSyntheticMagic.begin(), kSyntheticMagic.end(), flash)) return std::nullopt;
    SyntheticImageInfo info{LoadBe16(flash + 12), LoadBe16(flash + 14), LoadBe16(flash + 16),
                            LoadBe32(flash + 18)};
    if (info.size < kSyntheticHeaderSize || info.size > n) return std::nullopt;
    if (Crc32(flash + 12, info.size - 12) != LoadBe32(flash + 8)) return std::nullopt;
    return info;
}

std::vector<uint8_t> BuildSyntheticFpgaImage(uint32_t record, uint32_t major, uint32_t minor,
                                             uint32_t stride) {
    if (record >= FIRMWARE_TABLE.size())
        throw std::out_of_range("no firmware record " + std::to_string(record));
    if (major > 0xFFFF || minor > 0xFFFF)
        throw std::invalid_argument("version " + std::to_string(major) + "." + std::to_string(minor) +
                                    " does not fit the image header");
    const FIRMWARE_TYPE& fw = FIRMWARE_TABLE[record];
    std::vector<uint8_t> image(fw.fpga_size, 0);
    const uint32_t tag = FpgaTag(record);
    if (stride == 0) {
        FillPattern(image, tag, 0, image.size());
    } else {
        FillPattern(image, tag, 0, kSyntheticHeadTail);
        FillPattern(image, tag, image.size() - std::min<size_t>(image.size(), kSyntheticHeadTail),
                    image.size());
        for (size_t at = stride; at < image.size(); at += stride)
            FillPattern(image, tag, at, at + kSyntheticPageSize);
    }
    if (image.size() < kSyntheticHeaderSize) return image;  // too small to carry a header: never booted
    std::copy(kSyntheticMagic.begin(), kSyntheticMagic.end(), image.begin());
    StoreBe16(&image[12], record);
    StoreBe16(&image[14], major);
    StoreBe16(&image[16], minor);
    StoreBe32(&image[18], static_cast<uint32_t>(image.size()));
    StoreBe32(&image[8], Crc32(&image[12], image.size() - 12));
    return image;
}

std::vector<uint8_t> BuildSyntheticFpgaImage(uint32_t record, uint32_t stride) {
    if (record >= FIRMWARE_TABLE.size())
        throw std::out_of_range("no firmware record " + std::to_string(record));
    return BuildSyntheticFpgaImage(record, FIRMWARE_TABLE[record].fw_major, FIRMWARE_TABLE[record].fw_minor,
                                   stride);
}

std::vector<uint8_t> BuildSyntheticMcuImage(uint32_t record) {
    if (record >= FIRMWARE_TABLE.size())
        throw std::out_of_range("no firmware record " + std::to_string(record));
    std::vector<uint8_t> image(FIRMWARE_TABLE[record].avr_size);
    FillPattern(image, McuTag(record), 0, image.size());
    const size_t blankFrom = size_t{kSyntheticMcuBlankFirst} * kSyntheticPageSize;
    const size_t blankTo = blankFrom + size_t{kSyntheticMcuBlankCount} * kSyntheticPageSize;
    for (size_t i = blankFrom; i < std::min(blankTo, image.size()); ++i) image[i] = 0xFF;
    return image;
}

std::vector<uint8_t> BuildSyntheticRomImage(uint8_t rom_num, uint32_t image) {
    std::span<const ROM_IMAGE_TYPE> set = RomSet(rom_num);
    if (image >= set.size())
        throw std::out_of_range("no ROM image " + std::to_string(image) + " in set " +
                                std::to_string(rom_num));
    std::vector<uint8_t> bytes(set[image].len);
    FillPattern(bytes, RomTag(rom_num, image), 0, bytes.size());
    return bytes;
}

}  // namespace vantrel
