// Picker values as text.
#include "widgets/PickerText.h"

#include <cstdio>

namespace kx::host {

// Formats the date or time fields as zero-padded text; snprintf cuts whatever would pass the
// buffer's 31 characters instead of writing beyond it.
std::string pickerDateText(const SystemTimeRec& value) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", value.year, value.month, value.day);
    return text;
}

std::string pickerTimeText(const SystemTimeRec& value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", value.hour, value.minute, value.second);
    return text;
}

} // namespace kx::host
