// The video box's store of channels, patterns, tours and pattern-type settings,
// as a set of one-way operations.
#pragma once

#include "Vidframe/CCTVStateOps.h"

namespace kx {

class CCTVStateIntf {
public:
    virtual ~CCTVStateIntf() = default;
    // The operations (Vidframe/CCTVStateOps.h).
    CCTV_STATE_OPS(KX_CMD_PURE_OP)
};

} // namespace kx
