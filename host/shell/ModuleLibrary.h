// A service module loaded by name: the shared library and the factory it exports.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "Switchyard/CmdService.h"

namespace kx::host {

class ModuleLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns the library handle and the factory; the factory is destroyed before the
// library is closed. Every service made by the factory must be gone first.
class ModuleLibrary {
public:
    // Opens the library (a bare file name is looked for next to the running
    // program first) and calls "<moduleName>_createServiceFactory".
    // Throws ModuleLoadError with the loader's reason.
    static std::unique_ptr<ModuleLibrary> open(const std::string& moduleName,
                                               const std::string& libraryPath);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    ICmdServiceFactory& factory() { return *factory_; }
    const std::string& path() const { return path_; }

private:
    ModuleLibrary(void* handle, std::string path, std::unique_ptr<ICmdServiceFactory> factory);

    void* handle_;
    std::string path_;
    std::unique_ptr<ICmdServiceFactory> factory_;
};

// The directory of the running program, for finding modules beside it.
std::string programDirectory();

} // namespace kx::host
