// The operations of the video box's store of channels, patterns, tours and
// pattern-type settings, each once: see Switchyard/CmdOps.h for the form.
// They travel as commands of the video box's protocol.
#pragma once

#include "Switchyard/CmdOps.h"

namespace kx {
class NetworkVideoSourceRec;
} // namespace kx

#define CCTV_STATE_OPS(X)                                                                          \
    X(AddChannel, (NamedRecord<NetworkVideoSourceRec>, channel))                                   \
    X(AddChannel_SM, (NamedRecord<NetworkVideoSourceRec>, channel), (OwnText, text1),              \
      (OwnText, text2), (OwnText, text3))                                                          \
    /* names: the channel names of the positions D1, D2, ... (count of them). */                   \
    X(AddPattern, (Name, pattern), (Name, patternType), (Text, patternOptions),                    \
      (NameList, count, names))                                                                    \
    X(AddTour, (Name, tour), (Int, tourParam1), (Int, tourParam2), (NameList, count, names))       \
    X(SetPatternTypeConfig, (Name, patternType), (Name, settingName), (Int, value))
