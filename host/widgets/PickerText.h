// A picker's value as every view of the model writes it: "2026-03-01" for a
// date picker, "07:05:09" for a time picker.
#pragma once

#include <string>

#include "Panelkit/SystemTimeRec.h"

namespace kx::host {

std::string pickerDateText(const SystemTimeRec& value);
std::string pickerTimeText(const SystemTimeRec& value);

} // namespace kx::host
