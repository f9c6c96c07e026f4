// A service module loaded as the host loads it: the shared library opened by
// path and its C entry "<Module>_createServiceFactory" resolved by name.
#pragma once

#include <memory>
#include <string>

#include "Switchyard/CmdService.h"

namespace kx::harness {

class ModuleLibrary {
public:
    // Throws std::runtime_error with the loader's message when the library or
    // its entry cannot be found.
    ModuleLibrary(const std::string& path, const std::string& entryName);
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;
    // Unloads the library: everything made by it must be gone by then.
    ~ModuleLibrary();

    std::unique_ptr<ICmdServiceFactory> createFactory() const;

    // libScreenDeck.so in the directory of the running program.
    static std::string defaultPath();

private:
    void* handle;
    ServiceFactoryEntry entry;
};

} // namespace kx::harness
