// The host's own service classes, made by the shell under the module "host":
//   "HeadlessWidgets"  the widget service without a screen
//   "SdHelper"         builds pad windows and wires pads' video box endpoints;
//                      options: screendeck, widgets (<service>.<endpoint>), sockets
//   "AsyncSocket"      outbound pins to monitor stations, over TLS to those
//                      the trust names
#pragma once

#include <memory>

#include "net/PeerTrust.h"

namespace kx::host {

class Shell;

// trust: the stations every socket service dials over TLS (null: none).
void registerHostServices(Shell& shell, std::shared_ptr<const net::PeerTrust> trust = nullptr);

} // namespace kx::host
