#include "link/d2xx_binding.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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
        throw LibraryError("Can not open <" + file + ">");
    }
    return std::make_shared<SharedLibrary>(h);
}

void Binding::Load() { source_ = OpenSharedLibrary(platform::ProgramDirectory() + kLibraryFileName); }

void* Binding::Lookup(const char* name) {
    void* f = source_->Find(name);
    if (!f) {
        const char* shortName = std::strncmp(name, "FT_", 3) == 0 ? name + 3 : name;
        throw LibraryError(std::string("USB LIBRARY ERROR (") + shortName + ")");
    }
    return f;
}

// Each wrapper: not loaded -> FT_NOT_LOADED; otherwise look the function up now and call it.
#define VANTREL_D2XX_WRAPPER_DEF(name, params, args)            \
    FT_STATUS Binding::name params {                            \
        if (!source_) return FT_NOT_LOADED;                     \
        using Fn = FT_STATUS(*) params;                         \
        return reinterpret_cast<Fn>(Lookup(#name)) args;        \
    }
VANTREL_D2XX_FUNCTIONS(VANTREL_D2XX_WRAPPER_DEF)
#undef VANTREL_D2XX_WRAPPER_DEF

}  // namespace vantrel::d2xx
