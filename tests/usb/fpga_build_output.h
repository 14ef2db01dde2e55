// Small FPGA build outputs for firmware updates through the emulated USB path.
//
// A unit's real image (megabytes) takes minutes to program and verify at the pin rate of a unit on the
// desk or of the emulated path; these images are a few kilobytes and otherwise what a unit boots: the
// header the emulated FPGA looks for at the start of its flash (magic "VTRLFPGA", CRC-32 of everything
// after the CRC field, big-endian; firmware record, major and minor version, image size), then a body.
// They are written as the build outputs the update reads in the factory configuration (the files the
// container generator takes its images from): Intel HEX, bit-reversed for the types whose outputs are.
// Everything here is built from those layouts, not with the program's own writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantrel::usbtest {

inline uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// The image of firmware record `record` carrying version major.minor, `size` bytes.
inline std::vector<uint8_t> SmallFpgaImage(uint16_t record, uint16_t major, uint16_t minor, uint32_t size) {
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>((i * 131u + (i >> 8) * 7u + record) ^ 0x5A);
    const char magic[] = "VTRLFPGA";
    for (int i = 0; i < 8; ++i) image[i] = static_cast<uint8_t>(magic[i]);
    auto be16 = [&](size_t at, uint32_t v) {
        image[at] = static_cast<uint8_t>(v >> 8);
        image[at + 1] = static_cast<uint8_t>(v);
    };
    be16(12, record);
    be16(14, major);
    be16(16, minor);
    be16(18, size >> 16);
    be16(20, size & 0xFFFF);
    const uint32_t crc = Crc32(image.data() + 12, size - 12);
    be16(8, crc >> 16);
    be16(10, crc & 0xFFFF);
    return image;
}

inline uint8_t Reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

// `image` from address 0 as Intel HEX: 16-byte data records, an extended linear address record at
// every 64 KiB, the end record; CR LF line ends. With `reversed` every data byte is stored bit-reversed.
inline void WriteIntelHex(const std::filesystem::path& path, const std::vector<uint8_t>& image,
                          bool reversed) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    auto record = [&](uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
        uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
        char text[16];
        std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
        out << text;
        for (uint8_t b : data) {
            std::snprintf(text, sizeof text, "%02X", b);
            out << text;
            sum = static_cast<uint8_t>(sum + b);
        }
        std::snprintf(text, sizeof text, "%02X\r\n", static_cast<uint8_t>(0x100 - sum) & 0xFF);
        out << text;
    };
    for (size_t at = 0; at < image.size(); at += 16) {
        if (at % 0x10000 == 0 && at > 0)
            record(0x04, 0, {static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16)});
        std::vector<uint8_t> data(image.begin() + static_cast<long>(at),
                                  image.begin() + static_cast<long>(std::min(at + 16, image.size())));
        if (reversed)
            for (uint8_t& b : data) b = Reversed(b);
        record(0x00, static_cast<uint16_t>(at & 0xFFFF), data);
    }
    record(0x01, 0, {});
}

}  // namespace vantrel::usbtest
