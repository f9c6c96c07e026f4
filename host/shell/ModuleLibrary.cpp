// dlopen / dlsym of service modules.
#include "shell/ModuleLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace kx::host {

// Finds a module's shared library, loads it and takes the factory it exports, keeping both in one
// object that releases them in the right order. A failure on the way closes the library again and
// throws.
std::string programDirectory() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}

std::unique_ptr<ModuleLibrary> ModuleLibrary::open(const std::string& moduleName,
                                                   const std::string& libraryPath) {
    std::string path = libraryPath.empty() ? "lib" + moduleName + ".so" : libraryPath;
    // For a module "Pad" without a path this looks for libPad.so beside the program. If none is
    // there the bare name stays, and dlopen searches the system's library paths.
    if (path.find('/') == std::string::npos) {
        const std::string beside = programDirectory() + "/" + path;
        if (std::filesystem::exists(beside))
            path = beside;
    }
    // RTLD_NOW makes an unresolved function fail here, not at its first call later; RTLD_LOCAL
    // keeps the module's symbols from other libraries.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw ModuleLoadError("module " + moduleName + ": cannot load " + path + ": " + dlerror());
    const std::string entryName = moduleName + "_createServiceFactory";
    auto entry = reinterpret_cast<ServiceFactoryEntry>(dlsym(handle, entryName.c_str()));
    if (entry == nullptr) {
        // No ModuleLibrary owns the handle yet, so it is closed by hand.
        dlclose(handle);
        throw ModuleLoadError("module " + moduleName + ": " + path + " exports no " + entryName);
    }
    std::unique_ptr<ICmdServiceFactory> factory(entry());
    if (!factory) {
        dlclose(handle);
        throw ModuleLoadError("module " + moduleName + ": " + entryName + " returned no factory");
    }
    return std::unique_ptr<ModuleLibrary>(
        new ModuleLibrary(handle, std::move(path), std::move(factory)));
}

ModuleLibrary::ModuleLibrary(void* handle, std::string path,
                             std::unique_ptr<ICmdServiceFactory> factory)
    : handle_(handle), path_(std::move(path)), factory_(std::move(factory)) {}

ModuleLibrary::~ModuleLibrary() {
    // The factory's destructor is code in the library. Left to the member's own destruction, it
    // would run after dlclose.
    factory_.reset();
    dlclose(handle_);
}

} // namespace kx::host
