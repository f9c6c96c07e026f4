// The operator session format: what a person does at a pad window, one action
// a line, read in full (and checked) before any of it is played. The actions
// are listed by operatorScriptFormat(), which --help shows.
#pragma once

#include <istream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/DropPayload.h"

namespace kx::host {

struct OperatorAction {
    enum class Kind {
        Click,
        DoubleClick,
        Focus,
        Select,
        SetDate,
        SetTime,
        Drop,
        WaitMs,
        WaitStyle,
        Control,
        Dump,
    };
    Kind kind = Kind::Dump;
    int line = 0;
    std::string widget;
    std::string text;   // WaitStyle: the style; Control: the command line
    int number = 0;     // Select: index; WaitMs, WaitStyle: milliseconds
    int values[3] = {}; // SetDate: y m d; SetTime: h m s
    DropKind dropKind = DropKind::Camera;
    std::string payload; // Drop: the record, built when the script is read
};

class OperatorScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws OperatorScriptError "<source>:<line>: <why>" for the first bad line.
std::vector<OperatorAction> parseOperatorScript(std::istream& in, const std::string& source);

// The format for users: every action, one line each.
const char* operatorScriptFormat();

// One line describing the action for a log line; never a drop's fields.
std::string describeAction(const OperatorAction& action);

} // namespace kx::host
