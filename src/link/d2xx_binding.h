// Run-time binding to the USB bridge driver library.
//
// The program never links the driver at build time. The link loads libftd2xx.so from the program's own
// directory when it is created, and every wrapper looks its function up by name at the moment it is
// called (no address is kept), so a library that lacks one function still serves all the others.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "d2xx/ftd2xx.h"

namespace vantrel::d2xx {

// Raised for a missing library ("Can not open <libftd2xx.so>") or a missing function
// ("USB LIBRARY ERROR (OpenEx)").
class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the wrappers find their functions: a loaded shared library, or the in-process bench.
class SymbolSource {
public:
    virtual ~SymbolSource() = default;
    // Address of the exported function `name`, or nullptr when the library does not export it.
    virtual void* Find(const char* name) = 0;
};

// The file name the program looks for in its own directory.
extern const char* const kLibraryFileName;

// Loads a shared library from exactly `path`. Throws LibraryError("Can not open <file>") on failure.
std::shared_ptr<SymbolSource> OpenSharedLibrary(const std::string& path);

class Binding {
public:
    Binding() = default;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    // Loads kLibraryFileName from the program's directory.
    void Load();
    // Uses an already opened source (a shared library or the in-process bench).
    void Attach(std::shared_ptr<SymbolSource> source) { source_ = std::move(source); }
    void Unload() { source_.reset(); }
    bool Loaded() const { return source_ != nullptr; }

#define VANTREL_D2XX_WRAPPER_DECL(name, params, args) FT_STATUS name params;
    VANTREL_D2XX_FUNCTIONS(VANTREL_D2XX_WRAPPER_DECL)
#undef VANTREL_D2XX_WRAPPER_DECL

private:
    // Looks `name` up now; throws "USB LIBRARY ERROR (<name without FT_>)" when it is missing.
    void* Lookup(const char* name);

    std::shared_ptr<SymbolSource> source_;
};

}  // namespace vantrel::d2xx
