// The module's entry: the factory of the one service class "ScreenDeck", the
// exported functions a host finds it by, and the Windows library entry.
#include <cstring>
#include <memory>

#include "ScreenDeck/ScreenDeck.h"
#include "ScreenDeck/ScreenDeckServiceObj.h"
#include "ScreenDeck/SdAssert.h"
#include "Switchyard/CmdService.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kx {
namespace {

// Stateless: any number of services, each independent of the others.
class ScreenDeckServiceFactory final : public ICmdServiceFactory {
public:
    std::unique_ptr<CmdService> createService(const char* className, ISwitchyard* shell) override {
        // The whole name is compared: a fixed-length compare would read past
        // the end of a shorter name.
        if (className == nullptr || std::strcmp(className, "ScreenDeck") != 0)
            SD_ASSERT_FAIL(0 && "Undefined class name");
        return std::make_unique<ScreenDeckServiceObj>(shell);
    }
};

} // namespace

std::unique_ptr<ICmdServiceFactory> ScreenDeck_createScreenDeckServiceFactory() {
    return std::make_unique<ScreenDeckServiceFactory>();
}

} // namespace kx

kx::ICmdServiceFactory* ScreenDeck_createServiceFactory() {
    return kx::ScreenDeck_createScreenDeckServiceFactory().release();
}

#ifdef _WIN32
// No per-thread notifications: the module starts no thread and keeps no
// per-thread state.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(module);
    return TRUE;
}
#endif
