/*
 * Turns named text values into the fixed-size record of a drop kind: it starts from zeros, and the
 * layout's slot for each name decides how the value is read and where it goes.
 */
#include "demo/DropPayload.h"

#include <cstdint>
#include <stdexcept>

#include "Basekit/UConvCtxJr.h"
#include "Switchyard/CmdParser.h"

namespace kx::host {

std::string buildDropPayload(DropKind kind, const std::map<std::string, std::string>& fields) {
    const DropLayout& layout = dropLayout(kind);
    std::string record(layout.size, '\0');
    const auto utf8 = Common_createUConvCtxJr("utf-8");
    for (const auto& [name, value] : fields) {
        const DropSlot* slot = layout.find(name);
        if (slot == nullptr)
            throw std::invalid_argument(std::string(layout.name) + " has no field " + name);
        // A slot without text units holds an integer.
        if (slot->units == 0) {
            int64_t number = 0;
            // The bounds make the cast below lossless: "2147483648" is refused, not wrapped.
            if (!CmdParser::readInteger(value, INT32_MIN, INT32_MAX, &number))
                throw std::invalid_argument(name + " must be a 32-bit integer");
            writeDropInt(record, *slot, static_cast<int32_t>(number));
        } else {
            writeDropText(record, *slot, utf8->textToWide(value.c_str()));
        }
    }
    return record;
}

} // namespace kx::host
