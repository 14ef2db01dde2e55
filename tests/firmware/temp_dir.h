// A fresh directory per test, removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "../common/temp_dir.h"

namespace vantrel::testing {

class TempDir : public test_common::ScopedTempDir {
  public:
    TempDir() : ScopedTempDir(test_common::PerTestPath("vantrel-fw")) {}

    std::string File(const std::string& name) const { return (Path() / name).string(); }

    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(File(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return File(name);
    }
};

}  // namespace vantrel::testing
