// Pad pages' video: what the pages of a pad show together, each page getting
// the media of its own positions only, the skip of a page that falls behind,
// and a latecomer that starts with the stream's init segment.
#include "web/PadMedia.h"

#include <gtest/gtest.h>

#include "web/MediaMessage.h"

namespace kx::host {
namespace {

using nlohmann::json;

// Stands in for a page's connection: it records each binary message in order, drops text messages,
// and reports whatever backlog the test sets, so delivery can be checked without a socket.
class FakeSession final : public web::WebSocketSession {
public:
    void send(std::string) override {}
    void sendBinary(std::string bytes) override { sent.push_back(std::move(bytes)); }
    size_t queuedBytes() const override { return queued; }
    void close() override {}
    const web::WebRequest& request() const override { return request_; }
    const std::string& peer() const override { return peer_; }

    std::vector<std::string> sent;
    // Plain data that a test writes to pose as a slow page; sending never raises it and nothing
    // drains it, so it holds until the test changes it.
    size_t queued = 0;

private:
    web::WebRequest request_;
    std::string peer_ = "127.0.0.1:1";
};

// Big-endian, high byte first, as MP4 boxes store their numbers: 0x000701 becomes the bytes 00 00
// 07 01.
std::string u32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The size counts its own four bytes and the four of the type as well as the body, so a body of 24
// bytes gives a box of size 32.
std::string box(const char* type, const std::string& body) {
    return u32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

// moof > traf > trun with one sample: data offset, duration, size and flags,
// as the station's muxer writes it.
std::string fragmentBytes(bool key) {
    // The low bits of 0x000701 say which optional fields follow, and they must match the ones
    // written here. Only the last field, the sample's flags, tells a key picture from a delta one.
    const std::string trun = box("trun", u32(0x000701) + u32(1) + u32(0) + u32(40) + u32(9) +
                                             u32(key ? 0x02000000 : 0x01010000));
    return box("moof", box("traf", box("tfhd", u32(0x020000) + u32(1)) + trun)) +
           box("mdat", "picture");
}

// Kind, position, then the length of the set's name in two bytes, high byte first, and the name
// itself: "Main" gives a length of 00 04.
std::string header(uint8_t kind, uint8_t position, const std::string& set) {
    return std::string{static_cast<char>(kind), static_cast<char>(position),
                       static_cast<char>(set.size() >> 8), static_cast<char>(set.size())} +
           set;
}

std::string init(const std::string& set, uint8_t position) {
    // 0x0b is the length, 11, of the codec string after it. The literals are kept apart because a
    // hex escape takes in every hex digit that follows, and the "a" of "avc1" is one.
    return header(1, position, set) + "\x0b" + "avc1.42c01e" + "ftyp-moov";
}
std::string fragment(const std::string& set, uint8_t position, bool key) {
    return header(2, position, set) + fragmentBytes(key);
}

json show(std::initializer_list<std::pair<const char*, const char*>> positions) {
    // Made an array explicitly so that no positions gives an empty list, not null; each entry is a
    // two-element array such as ["Main","D1"].
    json list = json::array();
    for (const auto& [set, position] : positions)
        list.push_back({set, position});
    return {{"action", "show"}, {"positions", list}};
}

TEST(MediaMessageTest, ReadsWhoseItIsAndWhetherAPlayerCanStartAtIt) {
    // The rejected rows each break one rule. The cut name keeps 6 bytes, so only "Ma" follows a
    // length of 4; the last row announces 32 bytes of codec and brings 3. A fragment whose boxes
    // can't be read is still a message, but not one to start at.
    const struct {
        const char* name;
        std::string bytes;
        bool reads;
        bool starts;
    } cases[] = {
        {"init segment", init("Main", 3), true, true},
        {"key fragment", fragment("Main", 3, true), true, true},
        {"delta fragment", fragment("Main", 3, false), true, false},
        {"jpeg", header(3, 3, "Main") + "\xff\xd8", true, true},
        {"fragment without boxes", header(2, 3, "Main") + "junk", true, false},
        {"unknown kind", header(9, 3, "Main"), false, false},
        {"position 0", header(2, 0, "Main"), false, false},
        {"name past the end", header(2, 3, "Main").substr(0, 6), false, false},
        {"init without its codec", header(1, 3, "Main") + "\x20" + "avc", false, false},
    };
    for (const auto& c : cases) {
        const auto message = readMediaMessage(c.bytes);
        ASSERT_EQ(message.has_value(), c.reads) << c.name;
        if (!message)
            continue;
        EXPECT_EQ(message->set, "Main") << c.name;
        EXPECT_EQ(message->position, "D3") << c.name;
        EXPECT_EQ(message->startsPicture, c.starts) << c.name;
    }
}

class PadMediaTest : public ::testing::Test {
protected:
    // The listener is set before any page opens, and for Pad1 only, so what Pad2 shows must never
    // turn up in what was told.
    PadMediaTest() {
        media.onShown("Pad1", [this](const PadMedia::Shown& shown) { told.push_back(shown); });
        media.opened(first, "Pad1");
        media.opened(second, "Pad1");
        media.opened(otherPad, "Pad2");
    }

    PadMedia media;
    std::vector<PadMedia::Shown> told;
    std::shared_ptr<FakeSession> first = std::make_shared<FakeSession>();
    std::shared_ptr<FakeSession> second = std::make_shared<FakeSession>();
    std::shared_ptr<FakeSession> otherPad = std::make_shared<FakeSession>();
};

TEST_F(PadMediaTest, EachPageGetsThePositionsItShows) {
    media.show(*first, show({{"Main", "D1"}, {"Main", "D17"}}));
    media.show(*second, show({{"Main", "D2"}}));
    media.show(*otherPad, show({{"Main", "D1"}}));
    // Stops the test here if nothing was told, since back() on an empty vector is undefined.
    ASSERT_FALSE(told.empty());
    const PadMedia::Shown both{{"Main", "D1"}, {"Main", "D2"}};
    EXPECT_EQ(told.back(), both); // no D17, and nothing of Pad2

    media.deliver("Pad1", init("Main", 1));
    media.deliver("Pad1", fragment("Main", 1, true));
    media.deliver("Pad1", fragment("Main", 4, true)); // shown by nobody
    // The init segment and the key fragment of D1; the fragment of D4 went to nobody.
    EXPECT_EQ(first->sent.size(), 2u);
    EXPECT_TRUE(second->sent.empty());
    EXPECT_TRUE(otherPad->sent.empty());

    // A page that goes, or hides, takes its positions with it.
    media.closed(*second);
    EXPECT_EQ(told.back(), (PadMedia::Shown{{"Main", "D1"}}));
    const size_t toldBefore = told.size();
    media.show(*first, show({{"Main", "D1"}}));
    EXPECT_EQ(told.size(), toldBefore); // the same again: nothing to tell
    media.show(*first, show({}));
    EXPECT_TRUE(told.back().empty());
    // A position must be a pair of set and name, so a bare string is refused with an exception.
    EXPECT_THROW(media.show(*first, json{{"action", "show"}, {"positions", json::array({"D1"})}}),
                 web::WebMessageError);
}

TEST_F(PadMediaTest, APageBehindSkipsUntilAPictureItCanStartAt) {
    media.show(*first, show({{"Main", "D1"}}));
    media.deliver("Pad1", fragment("Main", 1, false)); // before any start
    EXPECT_TRUE(first->sent.empty());
    media.deliver("Pad1", init("Main", 1));
    media.deliver("Pad1", fragment("Main", 1, true));
    media.deliver("Pad1", fragment("Main", 1, false));
    EXPECT_EQ(first->sent.size(), 3u);

    // A backlog of 3 MiB, enough for the page to count as behind. Both fragments below are then
    // skipped, the key one too, because the queue is still full when it comes.
    first->queued = size_t{3} << 20;
    media.deliver("Pad1", fragment("Main", 1, false));
    media.deliver("Pad1", fragment("Main", 1, true));
    first->queued = 0;
    media.deliver("Pad1", fragment("Main", 1, false)); // still waits for a key frame
    EXPECT_EQ(first->sent.size(), 3u);
    // Exactly one message more: the page resumes with the key fragment itself and isn't sent the
    // init segment again.
    media.deliver("Pad1", fragment("Main", 1, true));
    ASSERT_EQ(first->sent.size(), 4u);
    EXPECT_EQ(first->sent.back(), fragment("Main", 1, true));
}

TEST_F(PadMediaTest, ALatecomerStartsWithTheStreamsInitAndASwitchForgetsIt) {
    media.show(*first, show({{"Main", "D1"}}));
    media.deliver("Pad1", init("Main", 1));
    media.deliver("Pad1", fragment("Main", 1, true));
    media.show(*second, show({{"Main", "D1"}}));
    // Joining in mid-stream brings nothing by itself, and a delta fragment doesn't either: the
    // init segment is held back until a key fragment can follow it.
    media.deliver("Pad1", fragment("Main", 1, false));
    EXPECT_TRUE(second->sent.empty());
    media.deliver("Pad1", fragment("Main", 1, true));
    ASSERT_EQ(second->sent.size(), 2u);
    EXPECT_EQ(second->sent[0], init("Main", 1));

    // Another station: its pictures wait for its own init segment.
    media.forget("Pad1");
    // Even a key fragment is dropped now, for both pages: first stays at its four messages (init,
    // key, delta, key) and second at its two.
    media.deliver("Pad1", fragment("Main", 1, true));
    EXPECT_EQ(first->sent.size(), 4u);
    EXPECT_EQ(second->sent.size(), 2u);
    // No page calls show again, so what they show outlives the forgetting, and the new init
    // segment goes to both at once.
    media.deliver("Pad1", init("Main", 1));
    EXPECT_EQ(first->sent.size(), 5u);
    EXPECT_EQ(second->sent.size(), 3u);
}

} // namespace
} // namespace kx::host
