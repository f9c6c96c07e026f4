// Layouts of the four drop records: little-endian 32-bit integers and UTF-16
// texts in fixed slots.
#include "demo/DropPayload.h"

#include <cstdint>
#include <vector>

#include "Basekit/UConvCtxJr.h"
#include "Switchyard/CmdParser.h"

namespace kx::host {
namespace {

struct Field {
    const char* name;
    size_t offset;
    size_t units; // 0: a 32-bit integer; else a text of at most that many UTF-16 units
};

struct Layout {
    size_t size;
    std::vector<Field> fields;
};

// The Ex kinds extend the basic ones: the same first bytes, then the device's
// own ports and login.
std::vector<Field> exFields(size_t base) {
    return {{"cmdPort", base, 0},
            {"livePort", base + 4, 0},
            {"playbackPort", base + 8, 0},
            {"userName", base + 12, 101},
            {"password", base + 214, 101}};
}

Layout layoutOf(DropKind kind) {
    const std::vector<Field> camera = {
        {"sourceNo", 0, 0}, {"address", 1128, 101}, {"deviceType", 1330, 0}};
    const std::vector<Field> alarm = {
        {"sourceNo", 0, 0}, {"eventTime", 64, 21}, {"address", 230, 101}};
    auto join = [](std::vector<Field> a, const std::vector<Field>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    switch (kind) {
    case DropKind::Camera:
        return {1334, camera};
    case DropKind::CameraEx:
        return {1750, join(camera, exFields(1334))};
    case DropKind::Alarm:
        return {432, alarm};
    case DropKind::AlarmEx:
        return {848, join(alarm, exFields(432))};
    }
    return {0, {}};
}

void putInt(std::string& out, size_t offset, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xff);
}

void putText(std::string& out, size_t offset, size_t units, const std::u16string& text) {
    for (size_t i = 0; i < units && i < text.size(); ++i) {
        out[offset + 2 * i] = static_cast<char>(text[i] & 0xff);
        out[offset + 2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
}

} // namespace

const char* dropKindName(DropKind kind) {
    switch (kind) {
    case DropKind::Camera:
        return "CamDataDrop";
    case DropKind::CameraEx:
        return "CamDataExDrop";
    case DropKind::Alarm:
        return "AlarmDataDrop";
    case DropKind::AlarmEx:
        return "AlarmDataExDrop";
    }
    return "";
}

std::string buildDropPayload(DropKind kind, const std::map<std::string, std::string>& fields) {
    const Layout layout = layoutOf(kind);
    std::string out(layout.size, '\0');
    const auto utf8 = Common_createUConvCtxJr("utf-8");
    for (const auto& [name, value] : fields) {
        const Field* field = nullptr;
        for (const Field& f : layout.fields)
            if (name == f.name)
                field = &f;
        if (field == nullptr)
            throw std::invalid_argument(std::string(dropKindName(kind)) + " has no field " + name);
        if (field->units == 0) {
            int64_t number = 0;
            if (!CmdParser::readInteger(value, INT32_MIN, INT32_MAX, &number))
                throw std::invalid_argument(name + " must be a 32-bit integer");
            putInt(out, field->offset, static_cast<int32_t>(number));
        } else {
            putText(out, field->offset, field->units, utf8->textToWide(value.c_str()));
        }
    }
    return out;
}

} // namespace kx::host
