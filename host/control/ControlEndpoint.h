// The endpoint name a control-port client opens its link with.
#pragma once

namespace kx::host {

inline constexpr const char* kControlEndpoint = "Ctrl";

} // namespace kx::host
