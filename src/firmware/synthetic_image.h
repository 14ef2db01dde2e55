// Synthetic firmware images for the bench and the tests. The real images are the devices' own
// firmware and ship separately; these stand in for them with the same sizes and positions, so the
// program reads, programs and verifies them exactly as it would the real ones.
//
// An FPGA image starts with a small header that the emulated FPGA looks for in its flash when it
// boots: it answers only when the header is intact, and then reports the version the header carries.
//
//   offset  size  content
//        0     8  magic "VTRLFPGA"
//        8     4  CRC-32 of bytes 12 .. size-1 (everything after this field), big-endian
//       12     2  firmware record (FIRMWARE_TABLE index), big-endian
//       14     2  major version, big-endian
//       16     2  minor version, big-endian
//       18     4  image size in bytes, big-endian
//       22        body
//
// The body is a pattern derived from the image's identity and the byte offset, so an image that lands
// anywhere but its place, or an image of another record, fails verify and the checksum. To keep the
// container cheap on disk the pattern fills only the first and last 4 KiB and one 256-byte page in
// every `stride` bytes; the rest is zero (a hole in the container file). Stride 0 fills every byte.
// MCU and ROM images have no header; their bytes are the pattern throughout (an MCU image also has a
// few blank FFh pages, as a real program with gaps does).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

inline constexpr std::array<uint8_t, 8> kSyntheticMagic = {'V', 'T', 'R', 'L', 'F', 'P', 'G', 'A'};
inline constexpr size_t kSyntheticHeaderSize = 22;
inline constexpr uint32_t kSyntheticPatternStride = 256 * 1024;
inline constexpr uint32_t kSyntheticHeadTail = 4096;
inline constexpr uint32_t kSyntheticPageSize = 256;
// Pages of an MCU image that are left blank (all FFh), counted from the image start.
inline constexpr uint32_t kSyntheticMcuBlankFirst = 16;
inline constexpr uint32_t kSyntheticMcuBlankCount = 4;

struct SyntheticImageInfo {
    uint32_t record;
    uint32_t major;
    uint32_t minor;
    uint32_t size;  // image size from the header
};

// The header at the start of `flash` (n bytes available), when the magic is there, the image lies
// within the n bytes and the checksum over the rest of the image matches; otherwise nothing.
std::optional<SyntheticImageInfo> ParseSyntheticHeader(const uint8_t* flash, size_t n);

// The FPGA image of firmware record `record` (FIRMWARE_TABLE index; fpga_size bytes) carrying the
// given version, or the record's catalogue version. Throws std::out_of_range for an unknown record and
// std::invalid_argument for a version above 65535.
std::vector<uint8_t> BuildSyntheticFpgaImage(uint32_t record, uint32_t major, uint32_t minor,
                                             uint32_t stride = kSyntheticPatternStride);
std::vector<uint8_t> BuildSyntheticFpgaImage(uint32_t record, uint32_t stride = kSyntheticPatternStride);

// The MCU image of firmware record `record` (avr_size bytes; empty when the record has no MCU).
std::vector<uint8_t> BuildSyntheticMcuImage(uint32_t record);

// ROM image `image` (0-based, in programming order) of ROM set `rom_num` (its length in bytes).
// Throws std::out_of_range when the set or the image does not exist.
std::vector<uint8_t> BuildSyntheticRomImage(uint8_t rom_num, uint32_t image);

// One byte of the pattern of the image identified by `tag` at `offset` into the image.
uint8_t SyntheticPatternByte(uint32_t tag, uint32_t offset);

// CRC-32 (the common reflected 04C11DB7h polynomial, initial and final value FFFFFFFFh).
uint32_t Crc32(const uint8_t* data, size_t n);

}  // namespace vantrel
