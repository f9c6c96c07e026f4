// Assertion exceptions of the command shell and of its protocols.
#pragma once

#include "Basekit/AssertionException.h"

namespace kx {

class SwitchyardAssertionException : public AssertionException {
public:
    using AssertionException::AssertionException;
};

// A broken rule of a command protocol: an undefined name, a call on an
// endpoint in the wrong state, a missing delegate.
class CmdProtocolAssertionException : public SwitchyardAssertionException {
public:
    using SwitchyardAssertionException::SwitchyardAssertionException;
};

} // namespace kx
