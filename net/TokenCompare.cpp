// Constant-time comparison of secrets.
#include "net/TokenCompare.h"

#include <cstddef>

namespace kx::net {

bool constantTimeEquals(std::string_view given, std::string_view expected) {
    // Every byte of given is looked at whatever the outcome; the length
    // difference goes into the result instead of ending the loop early.
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    const size_t length = given.size();
    for (size_t i = 0; i < length; ++i) {
        const unsigned char wanted =
            expected.empty() ? 0 : static_cast<unsigned char>(expected[i % expected.size()]);
        difference |= static_cast<unsigned char>(given[i]) ^ wanted;
    }
    return difference == 0;
}

} // namespace kx::net
