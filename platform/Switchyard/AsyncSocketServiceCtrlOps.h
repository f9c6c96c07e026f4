// The operations of the asynchronous socket service's control protocol
// (prefix "as:"), each once: see Switchyard/CmdOps.h for the form.
#pragma once

#include "Switchyard/CmdHost.h"
#include "Switchyard/CmdOps.h"

#define ASYNC_SOCKET_SERVICE_CTRL_OPS(X)                                                           \
    /* Points the pin pinName at host:port, to the station's endpoint remoteEndpoint. */           \
    X(SetOutboundAddr, (Record<CmdHost>, host))                                                    \
    X(BindInboundEndpoint, (Text, pinName), (Text, endpointName))                                  \
    X(EnableListenPort, (Int, port), (Int, enable))                                                \
    X(CreateAsyncSocketServer, (Int, port), (Int, backlog), (Int, flags))                          \
    X(SetParameter, (Text, name), (Int, value))
