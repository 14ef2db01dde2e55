// Shared pieces of the command tests: the link opened for ROM writes, scratch folders, the synthetic
// firmware container and reading its bytes back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "../common/shared_container.h"
#include "../common/temp_dir.h"
#include "emulator/bench.h"
#include "emulator/parts/board.h"
#include "firmware/catalogue.h"
#include "firmware/synthetic_container.h"
#include "link/tusb.h"

namespace vantrel {


}  // namespace vantrel

// Tests that program several whole images take minutes under the sanitizers. Their threads meet exactly
// as in the single update, which still runs there; in such a build they are skipped.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VANTREL_SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "several whole images: run without sanitizers"
#else
#define VANTREL_SKIP_UNDER_SANITIZERS() static_cast<void>(0)
#endif

namespace vantrel::testing_support {

// A folder of its own for each test, removed afterwards.
class CommandsScratch : public test_common::ScopedTempDir {
  public:
    CommandsScratch() : ScopedTempDir(test_common::PerTestPath("vantrel-cmds")) {}
    // Writes a synthetic container here (sparse, cheap) and returns the folder.
    std::string WithContainer(const SyntheticContainerOptions& options = {}) const {
        std::string error;
        EXPECT_TRUE(WriteSyntheticContainer(Dir() + "QDX.DAT", options, &error)) << error;
        return Dir();
    }
    std::string ContainerFile() const { return Dir() + "QDX.DAT"; }
};

// The synthetic container, written once for the whole test program.
inline const std::string& SharedContainerDir() {
    static const test_common::SharedSyntheticContainer container("vantrel-cmds-qdx");
    return container.Dir();
}

// `size` bytes at `position` of the container in `dir`.
inline std::vector<uint8_t> ContainerBytes(const std::string& dir, uint64_t position, uint32_t size) {
    std::ifstream f(dir + "QDX.DAT", std::ios::binary);
    std::vector<uint8_t> bytes(size);
    f.seekg(static_cast<std::streamoff>(position));
    f.read(reinterpret_cast<char*>(bytes.data()), size);
    EXPECT_EQ(static_cast<uint64_t>(f.gcount()), size) << "container too short";
    return bytes;
}

// The FPGA image of a device code's firmware record, as the container holds it.
inline std::vector<uint8_t> ContainerFpgaImage(const std::string& dir, const std::string& code) {
    const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(code));
    return ContainerBytes(dir, fw.fpga_pos, fw.fpga_size);
}

// True when `memory` holds `bytes` at `address`.
inline bool HoldsAt(const std::vector<uint8_t>& memory, uint32_t address, const std::vector<uint8_t>& bytes) {
    return address + bytes.size() <= memory.size() &&
           std::equal(bytes.begin(), bytes.end(), memory.begin() + address);
}

inline bool AllErased(const std::vector<uint8_t>& memory, size_t from, size_t to) {
    return std::all_of(memory.begin() + static_cast<std::ptrdiff_t>(from),
                       memory.begin() + static_cast<std::ptrdiff_t>(to), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace vantrel::testing_support

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{";
    for (const QString& s : l) *os << " \"" << s.toStdString() << "\"";
    *os << " }";
}
