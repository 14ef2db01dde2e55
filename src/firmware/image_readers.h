// Filling firmware image buffers from Intel HEX and raw binary build outputs.
//
// An image buffer is a byte array of fixed capacity (the flash size of the device type, or the MCU
// flash size) that holds FFh in every byte before an image is read into it, so that bytes no image
// touches read as erased flash. The readers write from offset 0 and never beyond the capacity they
// are given as their limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/messages.h"

namespace vantrel {

// A buffer of `capacity` bytes, every byte FFh; nothing when the memory cannot be had.
std::optional<std::vector<uint8_t>> NewImageBuffer(size_t capacity);

// Value of one hexadecimal digit ('0'-'9', 'A'-'F', 'a'-'f'); 0 for any other character.
uint8_t HEX_DIGIT(char32_t c);

// Bit 0 becomes bit 7, bit 1 bit 6, and so on.
uint8_t ReverseBits(uint8_t b);

// Why an Intel HEX read ended.
enum class HexReadStatus {
    kOk,
    kCannotOpen,   // the file could not be opened
    kBeyondLimit,  // a record that ends beyond the limit (a data byte at or past it, or an empty
                   // record placed past it)
    kReadError,    // the file opened but could not be read to its end
};

// Reads the Intel HEX file `path` into `buffer` (capacity `limit`). Honours data (00), end of file
// (01), extended segment (02) and extended linear (04) records and ignores every other type and all
// checksums. Lines that do not start with ':' or have 9 characters or fewer are skipped; a character
// that is not a hexadecimal digit reads as 0, and so does a character position past the end of a
// short line. With `reverse` every data byte is stored bit-reversed. On success `size` is one past
// the last byte of the last data record read (0 when there was none), which for records out of order
// is not the highest address written; `data_bytes`, when given, receives how many data bytes the
// records stored (0 for a file without data, however large its size). Every record's end, empty records
// included, is held to the limit, so on success size <= limit. Shows no message.
HexReadStatus ReadHexImage(const std::string& path, uint8_t* buffer, uint32_t& size, uint32_t limit,
                           bool reverse, uint64_t* data_bytes = nullptr);

// ReadHexImage reduced to success or failure, as the firmware write and the container generator use it.
bool HEX_FILE_READ(const std::string& path, uint8_t* buffer, uint32_t& size, uint32_t limit, bool reverse);

// Reads the whole binary file `path` into `buffer` (capacity `limit`); `size` = the file's length.
// Shows its own messages: "Opening <path>", "File <path> is empty!",
// "File <path> <length>/<limit> is greater than Serial Flash!" and "Reading <path>".
bool BIN_FILE_READ(const std::string& path, uint8_t* buffer, uint32_t& size, uint32_t limit,
                   MessageSink& messages);

// How a build output holds an image: Intel HEX (bit-reversed for some FPGA types) or raw binary.
enum class ImageFileKind { kHex, kHexReversed, kBinary };

// Reads the image a unit is about to be programmed with from its build-output file, with the reader
// of `kind`. Beyond the readers' own refusals it refuses a file that yields no data at all (a HEX file
// with no data record or only empty ones, text that is not Intel HEX) with
// "File <path> holds no image data!", so that no unit is erased for an image that is not there. The
// HEX file that cannot be opened shows "Opening <path>", as the binary reader does; the HEX reader's
// other failures show no message, as HEX_FILE_READ's do.
bool ReadImageToProgram(const std::string& path, ImageFileKind kind, uint8_t* buffer, uint32_t& size,
                        uint32_t limit, MessageSink& messages);

}  // namespace vantrel
