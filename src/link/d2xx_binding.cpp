#include "link/d2xx_binding.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "platform/log.h"
#include "platform/program_directory.h"

namespace vantrel::d2xx {

#ifdef _WIN32
const char* const kLibraryFileName = "ftd2xx64.dll";
#else
const char* const kLibraryFileName = "libftd2xx.so";
#endif

namespace {

// The platform part: open a library by path, find a symbol, close it.
#ifdef _WIN32
void* PlatformOpen(const std::string& path) {
    UINT old = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE h = LoadLibraryA(path.c_str());
    SetErrorMode(old);
    return reinterpret_cast<void*>(h);
}
void* PlatformFind(void* h, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(h), name));
}
void PlatformClose(void* h) { FreeLibrary(static_cast<HMODULE>(h)); }
#else
void* PlatformOpen(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* PlatformFind(void* h, const char* name) { return dlsym(h, name); }
void PlatformClose(void* h) { dlclose(h); }
#endif

const char* StatusName(FT_STATUS status) {
    switch (status) {
        case FT_INVALID_HANDLE: return "FT_INVALID_HANDLE";
        case FT_DEVICE_NOT_FOUND: return "FT_DEVICE_NOT_FOUND";
        case FT_DEVICE_NOT_OPENED: return "FT_DEVICE_NOT_OPENED";
        case FT_IO_ERROR: return "FT_IO_ERROR";
        case FT_INSUFFICIENT_RESOURCES: return "FT_INSUFFICIENT_RESOURCES";
        case FT_INVALID_PARAMETER: return "FT_INVALID_PARAMETER";
        case FT_INVALID_BAUD_RATE: return "FT_INVALID_BAUD_RATE";
        case FT_EEPROM_READ_FAILED: return "FT_EEPROM_READ_FAILED";
        case FT_EEPROM_WRITE_FAILED: return "FT_EEPROM_WRITE_FAILED";
        case FT_OTHER_ERROR: return "FT_OTHER_ERROR";
        default: return "status";
    }
}

// Every failed driver call goes to the log (a failure repeated call after call is counted there).
void LogFailure(const char* function, FT_STATUS status) {
    log::Write(log::Kind::Driver,
               std::string(function) + " failed: " + StatusName(status) + " (" + std::to_string(status) + ")");
}

class SharedLibrary : public SymbolSource {
public:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    ~SharedLibrary() override { PlatformClose(handle_); }
    void* Find(const char* name) override { return PlatformFind(handle_, name); }

private:
    void* handle_;
};

}  // namespace

std::shared_ptr<SymbolSource> OpenSharedLibrary(const std::string& path) {
    void* h = PlatformOpen(path);
    if (!h) {
        std::string file = path.substr(path.find_last_of("\\/") + 1);
#ifndef _WIN32
        const char* why = dlerror();
        log::Write(log::Kind::Driver, "loading " + path + " failed: " + (why ? why : "unknown reason"));
#endif
        throw LibraryError("Can not open <" + file + ">");
    }
    return std::make_shared<SharedLibrary>(h);
}

void Binding::Load() { source_ = OpenSharedLibrary(platform::ProgramDirectory() + kLibraryFileName); }

void* Binding::Lookup(const char* name) {
    void* f = source_->Find(name);
    if (!f) {
        const char* shortName = std::strncmp(name, "FT_", 3) == 0 ? name + 3 : name;
        log::Write(log::Kind::Driver, std::string("the driver library has no ") + name);
        throw LibraryError(std::string("USB LIBRARY ERROR (") + shortName + ")");
    }
    return f;
}

// Each wrapper: not loaded -> FT_NOT_LOADED; otherwise look the function up now and call it.
#define VANTREL_D2XX_WRAPPER_DEF(name, params, args)                      \
    FT_STATUS Binding::name params {                                      \
        if (!source_) return FT_NOT_LOADED;                               \
        using Fn = FT_STATUS(*) params;                                   \
        const FT_STATUS status = reinterpret_cast<Fn>(Lookup(#name)) args; \
        if (status != FT_OK) LogFailure(#name, status);                   \
        return status;                                                    \
    }
VANTREL_D2XX_FUNCTIONS(VANTREL_D2XX_WRAPPER_DEF)
#undef VANTREL_D2XX_WRAPPER_DEF

}  // namespace vantrel::d2xx
