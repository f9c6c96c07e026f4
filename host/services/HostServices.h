// The host's own service classes, made by the shell under the module "host":
//   "HeadlessWidgets"  the widget service without a screen
//   "SdHelper"         builds pad windows and wires pads' video box endpoints;
//                      options: screendeck, widgets (<service>.<endpoint>), sockets
//   "AsyncSocket"      outbound pins to monitor stations
#pragma once

namespace kx::host {

class Shell;

void registerHostServices(Shell& shell);

} // namespace kx::host
