// The dispatch table: every listed name leads to its own entry, however many
// share a slot's run, and a name it does not hold leads nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Switchyard/CmdTable.h"

namespace kx {
namespace {

TEST(CmdTableTest, FindsEveryNameAndNothingElse) {
    // Ten names of one length that differ only in bytes the hash skips (it
    // reads the first, a quarter in, the middle and the last) share their
    // hash and so one run of slots, in a table past its first size.
    std::vector<std::string> names;
    for (char c = 'a'; c < 'a' + 5; ++c) {
        names.push_back(std::string("Window_S") + c + "tStyle");
        names.push_back(std::string("Window_Se") + c + "Style");
    }
    const CmdTable<int>
        table{
            {names[0], 0}, {names[1], 1}, {names[2], 2},  {names[3], 3},
            {names[4], 4}, {names[5], 5}, {names[6], 6},  {names[7], 7},
            {names[8], 8}, {names[9], 9}, {names[0], 99}, // listed twice: the first entry stays
        };
    for (size_t i = 0; i < names.size(); ++i) {
        const int* entry = table.find(names[i]);
        ASSERT_NE(entry, nullptr) << names[i];
        EXPECT_EQ(*entry, static_cast<int>(i)) << names[i];
    }
    for (const char* unknown :
         {"", "Window_SftStyle", "Window_SetStyl", "window_SatStyle", "Window_SatStyleX"})
        EXPECT_EQ(table.find(unknown), nullptr) << unknown;
}

} // namespace
} // namespace kx
