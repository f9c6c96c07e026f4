// The attribute map: what each flag turns from an assertion into a quiet
// answer, who destroys what, and the order clearAttributes destroys in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Switchyard/SwitchyardJr.h"
#include "support/CmdTestSupport.h"

namespace kx {
namespace {

// Writes its name to a log when destroyed.
class Tracked {
public:
    Tracked(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    ~Tracked() { log_->push_back(name_); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::vector<std::string>* log_; // not owned; outlives this
};

class VariantAttributeMapTest : public ::testing::Test {
protected:
    // Each object gets the address of this fixture's log, so it can be destroyed at any point in a
    // test body and still have somewhere to write.
    std::unique_ptr<Tracked> make(const char* name) {
        return std::make_unique<Tracked>(name, &destroyed);
    }

    // The map's own assertions name SwitchyardJr.
    template <class F> void expectAssertion(F call, const char* text) {
        test::expectAssertion<CmdProtocolAssertionException>(call, text, "SwitchyardJr");
    }

    // Names in order of destruction. As a fixture member it outlives the maps and objects local to
    // a test body, whose destructors may still append to it.
    std::vector<std::string> destroyed;
};

TEST_F(VariantAttributeMapTest, StrictMapAssertsAndStaysUnchanged) {
    VariantAttributeMap map(0);
    // A first assignment displaces nothing, hence the null return.
    EXPECT_EQ(map.setObject("pad1", "Sd:", make("first")), nullptr);

    // The object is made inside the call and its ownership passes in with it, so once the
    // assertion has fired nobody is left to hold it. The log must then show "offered" and not
    // "first".
    expectAssertion([&] { map.setObject("pad1", "Sd:", make("offered")); },
                    "0 && \"Duplicated assignment\"");
    EXPECT_EQ(destroyed, std::vector<std::string>{"offered"}) << "offered holder and object gone";
    ASSERT_NE(map.getObject<Tracked>("pad1", "Sd:"), nullptr);
    EXPECT_EQ(map.getObject<Tracked>("pad1", "Sd:")->name(), "first");

    // getAttribute takes the whole key, prefix first, while getObject and removeObject take the
    // name and then the prefix: "pad2" with "Sd:" is the key "Sd:pad2".
    expectAssertion([&] { map.getAttribute("Sd:pad2"); }, "0 && \"Attribute not found\"");
    expectAssertion([&] { map.removeObject("pad2", "Sd:"); },
                    "0 && \"Cannot find an attribute to remove\"");
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(destroyed.size(), 1u);
}

TEST_F(VariantAttributeMapTest, LenientMapAnswersQuietly) {
    VariantAttributeMap map(VariantAttributeMap::AllowReassign |
                            VariantAttributeMap::NullIfMissing | VariantAttributeMap::QuietRemove);
    // The three flags together make 7, the plain number that the later tests pass for a fully
    // lenient map.
    ASSERT_EQ(map.getFlags(), 7);
    map.setObject("pad1", "Sd:", make("first"));

    // With reassignment allowed, the old holder is handed back instead of being destroyed, so
    // "first" lives until the reset below.
    std::unique_ptr<VABase> replaced = map.setObject("pad1", "Sd:", make("second"));
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(destroyed.empty()) << "the caller decides when the replaced one goes";
    replaced.reset();
    EXPECT_EQ(destroyed, std::vector<std::string>{"first"});
    EXPECT_EQ(map.getObject<Tracked>("pad1", "Sd:")->name(), "second");

    EXPECT_EQ(map.getAttribute("Sd:pad2"), nullptr);
    EXPECT_EQ(map.getObject<Tracked>("pad2", "Sd:"), nullptr);
    EXPECT_EQ(map.removeObject("pad2", "Sd:"), nullptr);

    std::unique_ptr<VABase> removed = map.removeObject("pad1", "Sd:");
    ASSERT_NE(removed, nullptr);
    // The entry is gone from the map while its object still lives in the returned holder.
    EXPECT_EQ(map.size(), 0u);
    removed.reset();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"first", "second"}));
}

TEST_F(VariantAttributeMapTest, OnlyAnOwningHolderDestroysItsObject) {
    // Declared outside the block so that it outlives the map. Its own destructor logs only after
    // the final check.
    Tracked endpoint("endpoint", &destroyed);
    {
        VariantAttributeMap map(7);
        // A raw pointer makes a holder that does not own, where a unique_ptr makes one that does.
        map.setObject("VfCtrl.pad1", "vf:", &endpoint);
        EXPECT_EQ(map.getObject<Tracked>("VfCtrl.pad1", "vf:"), &endpoint);
        // Destroys the holder after removal. The next line puts the endpoint back so that the
        // map's own destruction is tried as well.
        map.removeObject("VfCtrl.pad1", "vf:").reset();
        map.setObject("VfCtrl.pad1", "vf:", &endpoint);
        map.setObject("none", "Sd:", std::unique_ptr<Tracked>());
    }
    EXPECT_TRUE(destroyed.empty()) << "non-owning holders and a null owned object";
}

TEST_F(VariantAttributeMapTest, ClearDestroysInAscendingByteOrderOfKeys) {
    VariantAttributeMap map(7);
    // The keys go in unsorted and each object is named after its key, so the log shows the order
    // of destruction directly. In bytes 'P' (0x50) comes before 'p' (0x70), which puts "Sd:Pad0"
    // ahead of "Sd:pad1".
    for (const char* key : {"vf:VfCtrl.pad1", "Sd:pad1", "Ctrl:Ctrl", "AsCtrl:AsCtrl", "Sd:Pad0"})
        map.setAttribute(key, std::make_unique<VariantAttributeT<Tracked>>(make(key)));
    map.clearAttributes();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"AsCtrl:AsCtrl", "Ctrl:Ctrl", "Sd:Pad0",
                                                   "Sd:pad1", "vf:VfCtrl.pad1"}));
    EXPECT_EQ(map.size(), 0u);
}

} // namespace
} // namespace kx
