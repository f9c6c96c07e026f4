// The display operations of the video box's protocol (prefix "vf:"), each
// once: see Switchyard/CmdOps.h for the form. The first argument of each names
// the box's pattern set; positions are D1 to D16.
#pragma once

#include "Basekit/CTimestamp.h"
#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Switchyard/CmdOps.h"

#define VIDFRAME_OPS(X)                                                                            \
    X(SetConfigInt, (Name, key), (Int, value))                                                     \
    /* After "LayoutChange", every layout change of the set is reported as */                      \
    /* OnDisplayEvent(value, new pattern type, cookie). */                                         \
    X(SetEvent, (Name, patternSet), (Text, eventName), (Text, cookie))                             \
    X(OnDisplayEvent, (Int, value), (Name, patternType), (Text, cookie))                           \
    X(SetActiveLayoutPattern, (Name, patternSet), (Name, patternType), (Text, options))            \
    /* The source's sourceId names the position. A pad places sources all the */                   \
    /* time, mostly the same few: a receiver reads them into a record of its own. */               \
    X(SetLayoutSource, (Name, patternSet), (ReusedRecord<NetworkVideoSourceRec>, source))          \
    X(RemoveLayoutSource, (Name, patternSet), (Text, position))                                    \
    X(StopTour, (Name, patternSet))                                                                \
    X(SwitchTour, (Name, patternSet), (Name, tour))                                                \
    X(DoPlayCmd, (Name, patternSet), (Text, position), (Text, mode))                               \
    X(PlaySeek, (Name, patternSet), (Text, position), (Record<CTimestamp>, time), (Text, mode),    \
      (Text, text1), (Text, text2), (Text, text3))
