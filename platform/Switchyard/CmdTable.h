// The dispatch table of a decoding proxy: command name -> decoding routine,
// built once, looked up by exact, case-sensitive name.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace kx {

class CmdParser;

template <class Proxy>
using CmdTable = std::map<std::string, void (Proxy::*)(CmdParser*), std::less<>>;

} // namespace kx
