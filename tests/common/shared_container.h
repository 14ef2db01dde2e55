// The synthetic firmware container, written once into a folder of its own for the whole test program
// (it is sparse and cheap on disk) and removed with it when the program ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "firmware/synthetic_container.h"
#include "temp_dir.h"

namespace vantrel::test_common {

class SharedSyntheticContainer {
  public:
    // Writes "QDX.DAT" with the default synthetic images into PerProgramPath(prefix); a container that
    // cannot be written fails the running test.
    explicit SharedSyntheticContainer(const std::string& prefix) : dir_(PerProgramPath(prefix)) {
        std::string error;
        if (!WriteSyntheticContainer(dir_.Dir() + "QDX.DAT", {}, &error)) ADD_FAILURE() << error;
    }
    // The folder, with a trailing separator.
    const std::string& Dir() const { return dir_.Dir(); }

  private:
    ScopedTempDir dir_;
};

}  // namespace vantrel::test_common
