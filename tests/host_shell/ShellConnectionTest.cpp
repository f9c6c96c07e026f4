// Posted lines keep the order they were sent in, across connections and for
// lines sent from inside a route (behind work posted before them), and none
// reaches a connection that is gone.
#include "shell/ShellConnection.h"

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

namespace kx::host {
namespace {

// Sends one line such as "t:One xxxx": prefix, word, then the padding. The routes below cut at the
// first space to get the word back.
void send(ShellConnection& connection, const char* word) {
    CmdComposer* composer = connection.getComposer();
    composer->setPrefix("t:");
    composer->beginCmd(word);
    composer->writeStr(std::string(40, 'x')); // longer than a string keeps inline
    composer->endCmd();
    connection.sendCmd(composer);
}

// Collects in one vector what several connections deliver, so their common order can be compared.
// Each route holds a pointer to this object, so it has to outlive the connections.
struct Sent {
    std::vector<std::string> words;
    std::shared_ptr<ShellConnection> connect(boost::asio::io_context& loop,
                                             const std::string& label) {
        auto connection = std::make_shared<ShellConnection>(loop, label, nullptr);
        connection->setRoute([this, label](const std::string& line) {
            words.push_back(label + " " + line.substr(0, line.find(' ')));
        });
        return connection;
    }
};

TEST(ShellConnectionTest, LinesOfSeveralConnectionsArriveInTheOrderSent) {
    boost::asio::io_context loop;
    Sent sent;
    auto a = sent.connect(loop, "a");
    auto b = sent.connect(loop, "b");
    // Line by line a later turn of the loop: nothing before it runs.
    for (int round = 0; round < 3; ++round) {
        send(*a, "One");
        send(*b, "Two");
        send(*a, "Three");
        // Sending only queues: no route may be called from inside sendCmd().
        EXPECT_TRUE(sent.words.empty());
        // A context whose run() ended for lack of work stays stopped, and run() would then return
        // at once; restart() lets the next round run.
        loop.restart();
        loop.run();
        EXPECT_EQ(sent.words, (std::vector<std::string>{"a t:One", "b t:Two", "a t:Three"}))
            << "round " << round; // the kept buffers serve the later rounds alike
        // Emptied so that the check before the next run starts from nothing.
        sent.words.clear();
    }
}

TEST(ShellConnectionTest, ALineSentFromARouteGoesAfterThoseAlreadySent) {
    boost::asio::io_context loop;
    std::vector<std::string> lines;
    auto connection = std::make_shared<ShellConnection>(loop, "c", nullptr);
    // The answer is sent while Second is already queued, so it comes third. Only the first line is
    // answered, or each answer would bring another.
    connection->setRoute([&](const std::string& line) {
        lines.push_back(line.substr(0, line.find(' ')));
        if (lines.size() == 1)
            send(*connection, "Answer");
    });
    send(*connection, "First");
    send(*connection, "Second");
    loop.run();
    EXPECT_EQ(lines, (std::vector<std::string>{"t:First", "t:Second", "t:Answer"}));
}

TEST(ShellConnectionTest, WorkPostedBeforeALineIsSentFromARouteRunsBeforeIt) {
    boost::asio::io_context loop;
    std::vector<std::string> done;
    auto connection = std::make_shared<ShellConnection>(loop, "c", nullptr);
    connection->setRoute([&](const std::string& line) {
        done.push_back(line.substr(0, line.find(' ')));
        if (done.size() == 1) {
            // Posted before the answer is sent, so it has to run before it. Running all pending
            // lines in one go would give First, Second, Answer, work instead.
            boost::asio::post(loop, [&] { done.emplace_back("work"); });
            send(*connection, "Answer");
        }
    });
    send(*connection, "First");
    send(*connection, "Second");
    loop.run();
    EXPECT_EQ(done, (std::vector<std::string>{"t:First", "t:Second", "work", "t:Answer"}));
}

TEST(ShellConnectionTest, ABurstOfLinesArrivesWholeAndInOrder) {
    boost::asio::io_context loop;
    std::vector<std::string> lines;
    auto connection = std::make_shared<ShellConnection>(loop, "c", nullptr);
    connection->setRoute([&](const std::string& line) { lines.push_back(line); });
    // More than the ring keeps, twice: it grows and goes back between them.
    for (int round = 0; round < 2; ++round) {
        lines.clear();
        for (int i = 0; i < 500; ++i)
            send(*connection, ("Line" + std::to_string(i)).c_str());
        loop.restart();
        loop.run();
        // An ASSERT, because the loop below indexes up to 499.
        ASSERT_EQ(lines.size(), 500u) << "round " << round;
        for (int i = 0; i < 500; ++i)
            EXPECT_EQ(
                lines[static_cast<size_t>(i)].substr(0, lines[static_cast<size_t>(i)].find(' ')),
                "t:Line" + std::to_string(i));
    }
}

TEST(ShellConnectionTest, LinesOfAConnectionGoneBeforeTheyRunAreDropped) {
    boost::asio::io_context loop;
    Sent sent;
    auto gone = sent.connect(loop, "gone");
    auto kept = sent.connect(loop, "kept");
    send(*gone, "Lost");
    send(*kept, "Kept");
    // Drops the only strong reference the test holds while Lost is still queued; the line must
    // vanish without its route being called, and the one queued after it must still arrive.
    gone.reset();
    loop.run();
    EXPECT_EQ(sent.words, std::vector<std::string>{"kept t:Kept"});
}

} // namespace
} // namespace kx::host
