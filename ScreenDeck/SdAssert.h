// The module's assertion failures: the expression text, and always the
// source file name "ScreenDeck\ScreenDeck" that hosts and logs know it by.
#pragma once

#include "Switchyard/SwitchyardAssertionException.h"

#define SD_ASSERT_FAIL(expr)                                                                       \
    throw ::kx::CmdProtocolAssertionException(#expr, "ScreenDeck\\ScreenDeck", __LINE__)
