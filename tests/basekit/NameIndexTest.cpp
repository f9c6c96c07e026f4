// The name index finds exactly the objects it holds, through growth and
// removals that leave runs of neighbours behind.
#include "Basekit/NameIndex.h"

#include <deque>
#include <string>

#include <gtest/gtest.h>

namespace kx {
namespace {

struct Named {
    std::string name;
};

TEST(NameIndex, FindsWhatItHoldsAfterAnyRemovals) {
    std::deque<Named> windows;
    for (int i = 0; i < 300; ++i)
        windows.push_back({"Pad" + std::to_string(i)});
    NameIndex<Named> index;
    EXPECT_EQ(index.find("Pad1"), nullptr);
    for (Named& window : windows)
        index.insert(&window);
    for (size_t i = 0; i < windows.size(); i += 3)
        index.erase(&windows[i]);
    index.erase(&windows[0]); // already gone: nothing happens
    for (size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(windows[i].name);
        EXPECT_EQ(index.find(windows[i].name), i % 3 == 0 ? nullptr : &windows[i]);
    }
    index.insert(&windows[0]);
    EXPECT_EQ(index.find("Pad0"), &windows[0]);
    EXPECT_EQ(index.find("Pad"), nullptr);
}

} // namespace
} // namespace kx
