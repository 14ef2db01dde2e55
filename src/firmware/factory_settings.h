// The factory settings file: where the container generator finds the build outputs and the ROM
// images and where it writes the include file and the firmware containers. A small text file
// (UTF-8, an optional byte-order mark, any line ends), one setting a line:
//
//   # Comment lines start with '#'; blank lines are ignored.
//   build   = ../fpga-build        the folder the catalogue's build-output paths start in
//   roms    = ../roms              the folder of FPGA_ROM.IDX and the .ROM files
//   include = ../src/QDX_DAT.INC   the include file written
//   output  = ../out/debug         a folder that receives QDX.DAT; one line per folder, 1 to 16 of them
//   output  = ../out/release
//
// A relative path is taken from the folder the settings file lies in. build, roms and include appear
// exactly once, output at least once; every other name, a line without '=', an empty path, a control
// character, a folder listed twice, text that is not UTF-8 and a file over 64 KiB are refused with a
// message naming the file and the line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "firmware/container_generator.h"

namespace vantrel {

inline constexpr size_t kFactorySettingsMaxBytes = 65536;
inline constexpr size_t kFactorySettingsMaxOutputs = 16;

struct FactorySettingsResult {
    std::optional<ContainerGeneratorPaths> paths;  // set exactly when the file was accepted
    std::string error;                             // why it was refused
};

// Reads the text of a settings file. `name` is the file as the messages show it; `folder` is where
// relative paths start.
FactorySettingsResult ParseFactorySettings(std::string_view text, const std::string& name,
                                           const std::string& folder);

// Reads the settings file at `path` (relative paths in it start in its own folder).
FactorySettingsResult ReadFactorySettingsFile(const std::string& path);

}  // namespace vantrel
