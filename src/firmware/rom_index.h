// The ROM images the container generator appends after the firmware images: the ROM index file
// "FPGA_ROM.IDX" that lists them and the ".ROM" files that hold their bytes, one value per line.
//
// Index: the first word of the first line is the number of images, n; each of the next n lines holds
// the image's name, its flash address and its length in bytes. Words are runs of 0-9, a-z, A-Z, '_'
// and '$'; everything else separates them. Numbers are unsigned 32-bit values in decimal, or in
// hexadecimal after a '$' ("$A00000").
//
// ROM file: line k holds the value of byte k (decimal or '$' hexadecimal, spaces around it allowed);
// its low 8 bits are the byte.
//
// Both readers refuse, with a message naming the file and the line, anything that does not fit: fewer
// entry lines than the count, a line that is not name, address and length, a name given twice, a length
// of 0 or beyond the largest serial flash, a ROM file with fewer values than its length, a value that is
// not a number. Lines after the count's last entry, or after a ROM file's last byte, are not read: a
// ROM file holds at least as many lines as its length, and whatever follows is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr const char* kRomIndexFileName = "FPGA_ROM.IDX";
inline constexpr const char* kRomFileExtension = ".ROM";
// The largest image a ROM may be: the largest serial flash of the catalogue.
inline constexpr uint32_t kMaxRomLength = 0x1000000;

// The words of a line (at most `maximum` kept; the count of all words is returned in `found`).
std::vector<std::string> IdentifierWords(std::u32string_view line, size_t maximum, size_t* found = nullptr);

// An unsigned 32-bit number in decimal or, after '$', hexadecimal; nothing for anything else (empty,
// a sign, other characters, a value beyond 32 bits).
std::optional<uint32_t> RomNumber(std::string_view word);

struct RomIndexEntry {
    std::string name;
    uint32_t address = 0;
    uint32_t length = 0;
};

// Reads the index line by line.
class RomIndexReader {
  public:
    explicit RomIndexReader(std::string path) : path_(std::move(path)) {}
    // False when the line is refused (Error() says why); no further line is taken then. Lines after
    // the last entry the count asks for are ignored.
    bool Line(std::u32string_view line);
    // Every entry the count asks for is read: later lines need not be read at all.
    bool Complete() const { return count_ && entries_.size() == *count_; }
    // After the last line: false when the index lists fewer images than its count.
    bool End();

    const std::vector<RomIndexEntry>& Entries() const { return entries_; }
    const std::string& Error() const { return error_; }

  private:
    bool Refuse(const std::string& why);

    std::string path_;
    uint32_t line_ = 0;
    std::optional<uint32_t> count_;
    std::vector<RomIndexEntry> entries_;
    std::string error_;
};

// Reads one ROM file of `length` bytes line by line.
class RomFileReader {
  public:
    RomFileReader(std::string path, uint32_t length) : path_(std::move(path)), length_(length) {}
    // False when the line is refused; lines after the `length`-th value are ignored.
    bool Line(std::u32string_view line);
    // All `length` bytes are read: later lines need not be read at all.
    bool Complete() const { return bytes_.size() == length_; }
    // After the last line: false when the file holds fewer values than the length.
    bool End();

    // The bytes read so far (all `length` of them after a successful End).
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    const std::string& Error() const { return error_; }

  private:
    std::string path_;
    uint32_t length_;
    uint32_t line_ = 0;
    std::vector<uint8_t> bytes_;
    std::string error_;
};

}  // namespace vantrel
