// The directory of the running program: the driver library, the firmware container and the quick-load
// settings files are looked for there.
#pragma once

#include <string>

namespace vantrel::platform {

// Directory of the running program, with a trailing separator ("./" when it cannot be told).
std::string ProgramDirectory();

}  // namespace vantrel::platform
