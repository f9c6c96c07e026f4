// A service of the command shell and the factory that makes services by class name.
#pragma once

#include <memory>

namespace kx {

class ISwitchyard;
class ServiceEndpoint;

class CmdService {
public:
    CmdService() = default;
    CmdService(const CmdService&) = delete;
    CmdService& operator=(const CmdService&) = delete;
    virtual ~CmdService() = default;
    // The endpoint of that name, made on the first request; owned by the
    // service, which keeps it for its whole life.
    virtual ServiceEndpoint* createEndpoint(const char* name) = 0;
};

class ICmdServiceFactory {
public:
    virtual ~ICmdServiceFactory() = default;
    // A new service of the class. The shell passes itself as the second
    // argument; a service may ignore it.
    virtual std::unique_ptr<CmdService> createService(const char* className,
                                                      ISwitchyard* shell) = 0;
};

// The C entry every service module exports, resolved by name by the host's
// loader: <Module>_createServiceFactory. The caller owns the result.
using ServiceFactoryEntry = ICmdServiceFactory* (*)();

} // namespace kx
