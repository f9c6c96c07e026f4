// Loading a service module with the system's dynamic loader.
#include "ModuleLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace kx::harness {

// Opens a shared library and resolves its factory entry, or throws with nothing left open.
// RTLD_NOW makes unresolved functions fail here instead of at their first call, and RTLD_LOCAL
// keeps the module's symbols from resolving those of libraries loaded later.
ModuleLibrary::ModuleLibrary(const std::string& path, const std::string& entryName)
    : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)), entry(nullptr) {
    if (handle == nullptr)
        throw std::runtime_error(std::string("cannot load module: ") + dlerror());
    entry = reinterpret_cast<ServiceFactoryEntry>(dlsym(handle, entryName.c_str()));
    if (entry == nullptr) {
        // The loader's text is copied before dlclose, which may overwrite it. The explicit close
        // is needed because a throwing constructor never runs the destructor.
        const char* reason = dlerror();
        const std::string why =
            "module has no " + entryName + (reason != nullptr ? std::string(": ") + reason : "");
        dlclose(handle);
        throw std::runtime_error(why);
    }
}

ModuleLibrary::~ModuleLibrary() { dlclose(handle); }

std::unique_ptr<ICmdServiceFactory> ModuleLibrary::createFactory() const {
    return std::unique_ptr<ICmdServiceFactory>(entry());
}

std::string ModuleLibrary::defaultPath() {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / "libScreenDeck.so").string();
}

} // namespace kx::harness
