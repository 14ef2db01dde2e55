// The firmware container "QDX.DAT" beside the program: every device type's FPGA image, the MCU images
// of the types that have one, then the ROM images, back to back, with no header. Where each image
// lies is compiled in (the firmware records of the catalogue and the ROM tables).
//
// A read either delivers the whole image or fails with a message: a container that ends inside the
// requested image fails with "Reading <path>", so no caller ever programs a short image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "firmware/file_io.h"
#include "firmware/messages.h"
#include "platform/program_directory.h"

namespace vantrel {

inline constexpr const char* kContainerFileName = "QDX.DAT";

// `directory` followed by "QDX.DAT"; a separator is put between them when the directory lacks one.
std::string ContainerPathIn(const std::string& directory);

// The container beside the running program.
inline std::string ContainerPath() {
    return ContainerPathIn(platform::ProgramDirectory());
}

// The container opened once for several reads (the ROM programming reads image after image).
class ContainerFile {
  public:
    // False when the file cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // Reads `size` bytes from `position` into `dst`; false on a seek or read error, or when the file
    // ends before position + size (nothing short is ever reported as read).
    bool ReadAt(uint64_t position, uint32_t size, uint8_t* dst);
    void Close() { file_.reset(); }
    const std::string& Path() const { return path_; }

  private:
    fileio::File file_;
    std::string path_;
};

// Reads `size` bytes at `position` of the container in `directory` into the start of `buffer`.
// Messages: "Opening <path>" when the file cannot be opened, "Reading <path>" when the bytes cannot
// all be read (a read error, a container that ends early, or an image larger than the buffer).
bool QDX_DAT_READ(const std::string& directory, uint32_t position, uint32_t size, std::span<uint8_t> buffer,
                  MessageSink& messages);

// The same from the container beside the running program.
inline bool QDX_DAT_READ(uint32_t position, uint32_t size, std::span<uint8_t> buffer, MessageSink& messages) {
    return QDX_DAT_READ(platform::ProgramDirectory(), position, size, buffer, messages);
}

}  // namespace vantrel
