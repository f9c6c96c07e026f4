// A station playing simulated cameras: the camera's H.264 handed on without a
// decoder, JPEG cameras as they send, seeks and play modes that the cameras'
// record proves, refused addresses never contacted, logins, layouts that hide
// positions, and a camera that dies and comes back.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "MisbehavingCamera.h"
#include "cameras/CameraSimulator.h"
#include "net/LoopTestSupport.h"
#include "station/Station.h"
#include "station/video/MediaChunk.h"
#include "support/Scrape.h"

namespace kx::station {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::RawClient;
using test::runUntil;

// The pattern set that place() fills and stream() reads back from the station's report.
constexpr const char* kSet = "VidframeMain";

// Wall-clock time, not steady time, because it is compared with the start times in the cameras'
// record.
double unixNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Joins simulated cameras, a station and a pad client. A test starts the cameras, then the
// station, sends command lines through the pad and checks the outcome in the station's report, in
// the media handed on and in the record the cameras write. The station and the pad share `io`, so
// the station moves on only while a helper or a read runs it.
class StationVideoTest : public ::testing::Test {
protected:
    // Process id and test name give each test a record of its own. A file left from before is
    // removed, as its plays would count in lastPlay().
    StationVideoTest() {
        recordPath = std::filesystem::temp_directory_path() /
                     ("station-video-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl");
        std::filesystem::remove(recordPath);
    }
    // The pad goes before the station it talks to, and the station before the cameras, so it does
    // not see them vanish and start retrying. Resetting here also ends the station while `media`,
    // which its listener writes to, still exists: left to member order, `media` would go first.
    ~StationVideoTest() override {
        pad.reset();
        station.reset();
        cameras.reset();
        std::filesystem::remove(recordPath);
    }

    void startCameras(std::vector<cameras::CameraSpec> specs) {
        cameras = std::make_unique<cameras::CameraSimulator>(std::move(specs), recordPath.string());
    }

    // `networks` has to be a text that parses, since the result is dereferenced at once.
    // `maxStreams` is the cap on streams at one time.
    void startStation(std::string_view networks = video::CameraNetworks::kDefault,
                      size_t maxStreams = 64) {
        StationOptions options;
        options.video = video::VideoOptions{*video::CameraNetworks::parse(networks), maxStreams};
        station = std::make_unique<Station>(io, std::move(options));
        // Set before any source is placed, so that a stream's first chunk, the Init one, is
        // recorded too.
        station->video()->setMediaListener(
            [this](std::string_view, std::string_view position, const video::MediaChunk& chunk) {
                // Keyed by position alone, without the set's name, so the same position in two
                // sets would share one list.
                media[std::string(position)].push_back(chunk);
            });
        pad = std::make_unique<RawClient>(io, station->port());
        pad->writeLine(R"(@open "PinCtrl" "" "" "")");
        ASSERT_EQ(pad->readLine(), "@ok");
    }

    static cameras::CameraSpec camera(std::string label, std::string address) {
        cameras::CameraSpec spec;
        spec.label = std::move(label);
        spec.address = std::move(address);
        spec.sourceNo = 1;
        spec.width = 320; // small pictures keep two cores fast enough
        spec.height = 180;
        return spec;
    }

    // Places the simulator's camera `index` at the position.
    void place(const std::string& position, size_t index, const std::string& user = "",
               const std::string& password = "") {
        // Indexes follow the order of the specs given to startCameras(). The ports are read from
        // the simulator, as the specs need not name them.
        const cameras::ServedCamera& c = cameras->cameras().at(index);
        send(sourceLine(kSet, position, c.address, c.livePort, c.playbackPort, c.sourceNo, user,
                        password));
    }

    // Apart from place() so that tests can also name addresses the simulator does not serve.
    static std::string sourceLine(const std::string& set, const std::string& position,
                                  const std::string& address, uint16_t livePort,
                                  uint16_t playbackPort, int32_t sourceNo = 1,
                                  const std::string& user = "", const std::string& password = "") {
        return "vf:SetLayoutSource \"" + set + "\" \"" + position + "\" \"" + address + "\" " +
               std::to_string(livePort) + " " + std::to_string(playbackPort) + " 80 \"" + user +
               "\" \"" + password + "\" \"\" " + std::to_string(sourceNo) + " \"Best\" \"\" \"\"";
    }

    // Sends a line and waits until the station has applied it.
    void send(const std::string& line) {
        pad->writeLine(line);
        // The station takes a connection's lines in order, so the answer to this one proves that
        // the line before it has been applied. The tests never change the set "Sync", so it
        // answers "2x2" even while kSet shows another pattern.
        pad->writeLine(R"(vf:SetEvent "Sync" "LayoutChange" "sync")");
        ASSERT_EQ(pad->readLine(), R"(vf:OnDisplayEvent 0 "2x2" "sync")");
    }

    // Gives null for a position without a stream, which is how tests see that one was closed.
    json stream(const std::string& position) {
        return station->report()["patternSets"][kSet]["positions"][position]["stream"];
    }

    // Long enough for one first-picture retry (6 s, then 0.5 s): the cameras'
    // RTSP server (Debian's 1.22) now and then starves one of two clients of
    // the same camera on a loaded machine, and the station's retry is what
    // brings that position back.
    bool waitFor(const std::string& position, const std::function<bool(const json&)>& done,
                 std::chrono::milliseconds timeout = 15000ms) {
        // Asks for a fresh report on each check, while runUntil runs the station in between.
        return runUntil(
            io, [&] { return done(stream(position)); }, timeout);
    }

    // Waits for `more` pictures beyond those already counted: with 12 shown and `more` 2, until
    // 14. The position must have a stream when this is called, because json's value() throws on
    // null.
    bool waitFrames(const std::string& position, uint64_t more) {
        const uint64_t from = stream(position).value("frames", uint64_t{0});
        return waitFor(position, [&](const json& s) {
            return s.is_object() && s["state"] == "playing" && s["frames"] >= from + more;
        });
    }

    // One JSON object a line. A record not yet written gives an empty list.
    std::vector<json> record() const {
        std::vector<json> lines;
        std::ifstream in(recordPath);
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::parse(line));
        return lines;
    }

    // The last stream the cameras played, once there are `count` plays.
    std::optional<json> lastPlay(size_t count) {
        std::optional<json> last;
        runUntil(
            io,
            [&] {
                // Counts from the start of the record on each try, so `count` is the total since
                // the test began, not the plays since the last call.
                size_t plays = 0;
                for (const json& line : record())
                    if (line["event"] == "play") {
                        ++plays;
                        last = line;
                    }
                return plays >= count;
            },
            5000ms);
        // After a timeout this is still the last play seen, and empty only when there was none, so
        // callers look at its fields as well.
        return last;
    }

    // Declared first and so destroyed last, after the station and the pad that use it.
    boost::asio::io_context io;
    std::filesystem::path recordPath;
    std::unique_ptr<cameras::CameraSimulator> cameras;
    std::unique_ptr<Station> station;
    std::unique_ptr<RawClient> pad;
    // What each position's stream handed on, in order.
    std::map<std::string, std::vector<video::MediaChunk>> media;
};

// One position taken through a long run of commands, each checked twice: in the station's report
// and in what the cameras say they played. The numbers given to lastPlay() carry on through the
// test, so a new command that opens a stream shifts the later ones.
TEST_F(StationVideoTest, PlaysLiveSeeksAndPausesAsTheCamerasRecordShows) {
    startCameras({camera("Entrance", "127.0.0.1")});
    startStation();
    place("D3", 0);
    // No picture can have arrived yet: send() returns as soon as the command is applied.
    EXPECT_EQ(stream("D3")["state"], "connecting");
    // Two key frames: a second and a bit of the camera's 25 a second.
    ASSERT_TRUE(waitFrames("D3", 30)) << stream("D3");
    // A reference is enough, as `io` does not run while the chunks are looked at, so none are
    // added.
    const std::vector<video::MediaChunk>& chunks = media["D3"];
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front().kind, video::MediaChunk::Kind::Init);
    EXPECT_EQ(chunks.front().codec.rfind("avc1.42", 0), 0u) << chunks.front().codec;
    EXPECT_TRUE(chunks.at(1).keyFrame) << "the stream starts at a key frame";
    std::vector<size_t> keys; // where the key frames are
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].kind == video::MediaChunk::Kind::Fragment && chunks[i].keyFrame)
            keys.push_back(i);
    // Thirty pictures hold two key frames at one in 25: with the Init chunk at index 0 they are at
    // 1 and 26.
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[1] - keys[0], 25u) << "a key frame a second at 25 a second";
    const json elements = stream("D3")["elements"];
    for (const char* element : {"rtsp-client", "h264-depacketiser", "fmp4-fragmenter"})
        EXPECT_NE(std::find(elements.begin(), elements.end(), element), elements.end())
            << element << " in " << elements;
    // Matches parts of names, so that a decoder or encoder element of whatever make is caught.
    for (const json& element : elements) {
        const std::string name = element;
        EXPECT_EQ(name.find("dec"), std::string::npos) << "no decoder: " << elements;
        EXPECT_EQ(name.find("enc"), std::string::npos) << "no encoder: " << elements;
    }
    EXPECT_EQ(lastPlay(1).value()["kind"], "live");

    // Five minutes back from what is shown: the camera is asked for then.
    const double asked = unixNow() - 300;
    send(std::string("vf:PlaySeek \"") + kSet + "\" \"D3\" 300 0 \"Backward\" \"\" \"\" \"\"");
    const auto seek = lastPlay(2);
    ASSERT_TRUE(seek);
    EXPECT_EQ((*seek)["kind"], "playback");
    EXPECT_EQ((*seek)["rate"], 1.0);
    // `asked` was taken before the command went out, so the camera's start may lie a little later.
    EXPECT_NEAR((*seek)["start"].get<double>(), asked, 3);
    ASSERT_TRUE(waitFrames("D3", 2));
    // Wider than the bound above, as the recording has been playing since.
    EXPECT_NEAR(stream("D3")["shownTime"].get<double>(), asked, 5);

    // Stop freezes the picture; Step shows one more; Live plays on.
    send(std::string("vf:DoPlayCmd \"") + kSet + "\" \"D3\" \"Stop\"");
    // Read after send() has returned, so the Stop is already applied. A camera still playing would
    // add about 17 pictures in the 700 ms that follow.
    const uint64_t frozen = stream("D3")["frames"];
    test::runFor(io, 700ms);
    EXPECT_EQ(stream("D3")["frames"], frozen);
    EXPECT_TRUE(stream("D3")["paused"]);
    EXPECT_EQ(stream("D3")["state"], "stopped");
    send(std::string("vf:DoPlayCmd \"") + kSet + "\" \"D3\" \"Step\"");
    ASSERT_TRUE(waitFor("D3", [&](const json& s) { return s["frames"] == frozen + 1; }));
    // Time enough for a stream that went on playing after the Step to show more than the one
    // picture.
    test::runFor(io, 500ms);
    EXPECT_EQ(stream("D3")["frames"], frozen + 1);
    send(std::string("vf:DoPlayCmd \"") + kSet + "\" \"D3\" \"FastBackward\"");
    // The fourth play; the one before it came after the seek was checked.
    const auto fast = lastPlay(4);
    ASSERT_TRUE(fast);
    EXPECT_EQ((*fast)["rate"], -4.0);
    send(std::string("vf:DoPlayCmd \"") + kSet + "\" \"D3\" \"Live\"");
    EXPECT_EQ(lastPlay(5).value()["kind"], "live");
    ASSERT_TRUE(waitFrames("D3", 3));
    EXPECT_TRUE(stream("D3")["live"]);

    // Fast forward from ten seconds back catches up with now in about three
    // seconds: then it plays live, never the camera's recording of the future.
    const auto plays = [&] {
        std::vector<json> found;
        for (const json& line : record())
            if (line["event"] == "play")
                found.push_back(line);
        return found;
    };
    // Marks where the plays of this part begin, since earlier ones were live too.
    const size_t before = plays().size();
    // At four times the speed the gap closes by three seconds each second, so ten seconds take
    // about 3.3.
    send(std::string("vf:PlaySeek \"") + kSet + "\" \"D3\" 10 0 \"Backward\" \"\" \"\" \"\"");
    send(std::string("vf:DoPlayCmd \"") + kSet + "\" \"D3\" \"FastForward\"");
    const auto caughtUp = [&] {
        const std::vector<json> all = plays();
        // The last play being live is not proof enough, as it was so before the seek. A play at
        // four times the speed must have come in between.
        const bool fast = std::any_of(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                                      [](const json& play) { return play["rate"] == 4.0; });
        return fast && all.back()["kind"] == "live";
    };
    EXPECT_TRUE(runUntil(io, caughtUp, 20000ms));
    ASSERT_TRUE(waitFrames("D3", 3));
    EXPECT_TRUE(stream("D3")["live"]);
}

TEST_F(StationVideoTest, RefusesCamerasOutsideTheAllowedNetworksAndPlaysJpegAsSent) {
    cameras::CameraSpec inside = camera("Inside", "127.0.0.2");
    inside.codec = cameras::CameraSpec::Codec::Jpeg;
    // Index 0 is inside the allowed network and index 1 outside; place() below uses these numbers.
    startCameras({inside, camera("Outside", "127.0.0.9")});
    startStation("127.0.0.0/30");
    test::LogCapture log;
    // The refused camera is placed first: by the time D2 has shown pictures, a connection to it
    // would have had time to show in the record.
    place("D1", 1);
    place("D2", 0);
    ASSERT_TRUE(waitFrames("D2", 2));
    for (const video::MediaChunk& chunk : media["D2"]) {
        EXPECT_EQ(chunk.kind, video::MediaChunk::Kind::Jpeg);
        // The two bytes every JPEG starts with.
        EXPECT_EQ(chunk.bytes->substr(0, 2), "\xff\xd8") << "a JPEG picture";
    }
    EXPECT_NE(stream("D2")["elements"].dump().find("rtpjpegdepay"), std::string::npos);
    EXPECT_EQ(stream("D1")["state"], "refused");
    EXPECT_EQ(stream("D1")["frames"], 0);
    EXPECT_TRUE(log.contains("outside the allowed camera networks"));
    for (const json& line : record())
        EXPECT_NE(line["server"].get<std::string>().rfind("127.0.0.9:", 0), 0u) << line;

    // The scrape counts the same positions and frames.
    const std::string scrape = station->metrics().program().registry().scrape();
    EXPECT_EQ(test::scrapeValue(scrape, R"(vidframe_positions{stream="playing"})"), 1) << scrape;
    EXPECT_EQ(test::scrapeValue(scrape, R"(vidframe_positions{stream="refused"})"), 1);
    EXPECT_EQ(test::scrapeValue(scrape, R"(vidframe_positions{stream="failed"})"), 0);
    // A missing metric counts as 0 and fails the check.
    EXPECT_GE(test::scrapeValue(scrape, "vidframe_frames_shown_total").value_or(0), 1);
    EXPECT_EQ(test::promtoolCheck(scrape).output, "");
}

TEST_F(StationVideoTest, LogsInWithoutShowingThePassword) {
    cameras::CameraSpec guarded = camera("Vault", "127.0.0.1");
    guarded.userName = "viewer";
    guarded.password = "vault-pass-5";
    startCameras({guarded});
    startStation();
    // Captures from before the first login, so the lines about both attempts are in it.
    test::LogCapture log;
    // Both passwords end in "pass-5", so one search finds either of them.
    place("D1", 0, "viewer", "wrong-pass-5");
    place("D2", 0, "viewer", "vault-pass-5");
    ASSERT_TRUE(waitFrames("D2", 1));
    ASSERT_TRUE(waitFor("D1", [](const json& s) { return s["state"] == "failed"; }));
    EXPECT_EQ(stream("D1")["frames"], 0);
    // Taken after D1 has failed, when the report also tells of the failed login.
    const std::string report = station->report().dump();
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("pass-5"), std::string::npos) << line;
    }
    EXPECT_EQ(report.find("pass-5"), std::string::npos);
}

TEST_F(StationVideoTest, ClosesWhatIsNoLongerShown) {
    startCameras({camera("Entrance", "127.0.0.1")});
    startStation();
    place("D1", 0);
    place("D4", 0);
    ASSERT_TRUE(waitFrames("D1", 1));
    ASSERT_TRUE(waitFrames("D4", 1));
    // One position is left, D1; D4 is hidden and its stream closes.
    send(std::string("vf:SetActiveLayoutPattern \"") + kSet + "\" \"1x1\" \"\"");
    EXPECT_TRUE(stream("D4").is_null());
    EXPECT_EQ(stream("D1")["state"], "playing");
    send(std::string("vf:SetActiveLayoutPattern \"") + kSet + "\" \"2x2\" \"\"");
    // No source was sent again: the station kept D4's and opens it anew when the pattern shows it.
    ASSERT_TRUE(waitFrames("D4", 1));
    send(std::string("vf:RemoveLayoutSource \"") + kSet + "\" \"D4\"");
    EXPECT_TRUE(stream("D4").is_null());
    // A new source replaces the stream: it starts again from nothing, while
    // the station's count of frames shown goes on.
    const auto shownSoFar = [&] {
        return test::scrapeValue(station->metrics().program().registry().scrape(),
                                 "vidframe_frames_shown_total")
            .value_or(-1);
    };
    const uint64_t before = stream("D1")["frames"];
    const double shownBefore = shownSoFar();
    place("D1", 0);
    // D1 had shown at least one picture, and the new stream has had hardly any time, so its count
    // is below the old one.
    EXPECT_LT(stream("D1")["frames"], before);
    // The total must keep the pictures of the streams already closed; a sum over the open ones
    // would drop here.
    EXPECT_GE(shownSoFar(), shownBefore);
}

TEST_F(StationVideoTest, RefusedPositionsTakeNoSlotAndOneRefusedForTheCapPlaysWhenOneFrees) {
    startCameras({camera("Entrance", "127.0.0.1")});
    startStation(video::CameraNetworks::kDefault, 2);
    // 64 positions outside the allowed networks: never contacted, no slot.
    for (int set = 1; set <= 4; ++set) {
        // Four sets of 16 positions make the 64. With a cap of two, even a few of them holding
        // slots would keep D1 and D2 from playing.
        const std::string name = "Far" + std::to_string(set);
        pad->writeLine("vf:SetActiveLayoutPattern \"" + name + "\" \"4x4\" \"\"");
        for (int n = 1; n <= 16; ++n)
            pad->writeLine(sourceLine(name, 'D' + std::to_string(n), "10.0.0.9", 554, 554));
    }
    place("D1", 0);
    place("D2", 0);
    ASSERT_TRUE(waitFrames("D1", 1)) << stream("D1");
    ASSERT_TRUE(waitFrames("D2", 1)) << stream("D2");
    // The last of the 64, so the ones before it have been handled as well.
    EXPECT_EQ(station->report()["patternSets"]["Far4"]["positions"]["D16"]["stream"]["state"],
              "refused");
    place("D3", 0);
    // Both slots are taken by D1 and D2, so an allowed camera is refused for the cap alone.
    EXPECT_EQ(stream("D3")["state"], "refused");
    EXPECT_EQ(stream("D3")["reason"], "already 2 streams");
    // A slot frees: the position waiting for it plays.
    send(std::string("vf:RemoveLayoutSource \"") + kSet + "\" \"D1\"");
    // No command names D3 again; the station itself has to come back to it when D1 goes.
    ASSERT_TRUE(waitFrames("D3", 1)) << stream("D3");
}

TEST_F(StationVideoTest, CamerasThatDripStallOrFloodNeverHoldTheStation) {
    startCameras({camera("Entrance", "127.0.0.1")});
    MisbehavingCamera drip("127.0.0.51", MisbehavingCamera::Drip);
    MisbehavingCamera body("127.0.0.52", MisbehavingCamera::EndlessBody);
    MisbehavingCamera header("127.0.0.53", MisbehavingCamera::HugeHeader);
    startStation();
    int n = 0;
    // Fills D1 to D3, with the one port each bad camera has used for both live and playback.
    for (const MisbehavingCamera* bad : {&drip, &body, &header})
        send(sourceLine(kSet, "D" + std::to_string(++n), bad->address(), bad->port(), bad->port()));
    place("D4", 0);
    // Past the first-picture bound, so each bad stream is closed and retried
    // while @state is asked every 100 ms.
    auto slowest = 0ms;
    // The first-picture bound of 6 s and the 0.5 s before a retry end at 6.5 s, so 8 s leave room
    // for second attempts.
    const auto end = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < end) {
        const auto asked = std::chrono::steady_clock::now();
        // A new connection each time, so that accepting a client is timed as well as answering it.
        RawClient probe(io, station->port());
        probe.writeLine(R"(@state "")");
        ASSERT_TRUE(probe.readLine(2000ms));
        // Keeps the worst round, as a single long stall would vanish in an average.
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - asked));
        test::runFor(io, 100ms);
    }
    EXPECT_LT(slowest, 200ms);
    for (const char* position : {"D1", "D2", "D3"}) {
        EXPECT_EQ(stream(position)["frames"], 0) << position;
        EXPECT_NE(stream(position)["state"], "playing") << position;
    }
    EXPECT_GE(drip.connections() + body.connections() + header.connections(), 4u)
        << "each bad camera was given up and tried again";
    // Counts on from the pictures shown so far, so D4 has to be playing still after the eight
    // seconds.
    EXPECT_TRUE(waitFrames("D4", 5)) << "a good camera beside them plays on";
}

TEST_F(StationVideoTest, ACameraKilledAndRestartedComesBack) {
    startCameras({camera("Entrance", "127.0.0.1")});
    startStation();
    place("D2", 0);
    ASSERT_TRUE(waitFrames("D2", 1));
    cameras::CameraSpec again = camera("Entrance", "127.0.0.1");
    // The station goes on asking for the ports it was given, so the new simulator must use the
    // same ones. They are copied before the reset below destroys the old one.
    again.livePort = cameras->cameras()[0].livePort;
    again.playbackPort = cameras->cameras()[0].playbackPort;
    cameras.reset();
    // Waits until the station has noticed the loss, so that what follows is a recovery from
    // "failed" and not a gap it never saw.
    ASSERT_TRUE(waitFor("D2", [](const json& s) { return s["state"] == "failed"; }));
    startCameras({again});
    // Nothing is sent to the station after the restart; its own retry has to bring the pictures
    // back.
    ASSERT_TRUE(waitFrames("D2", 2)) << stream("D2");
}

} // namespace
} // namespace kx::station
