// One connection to a station: after the link handshake a pad speaking the
// video box protocol, or a request for the station's report (StateRequests.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Vidframe/VidframeProtocol.h"
#include "net/LineConnection.h"
#include "net/LinkLine.h"
#include "net/LoopTimer.h"
#include "net/TcpListener.h"
#include "station/ConnectionShell.h"
#include "station/StateCommands.h"
#include "station/StationMetrics.h"

namespace kx::station {

class Station;
struct LayoutReport;
struct LinkedPad;
struct StateRequest;
class StateWatch;
class MediaViewer;

// The delegate of a vf: proxy that decodes the pad's lines, applying them to
// the station's state as StateCommands does; replies go out through a second
// use of the same proxy, composing onto the connection.
// Owned by the station, on the loop's thread; destroyed from the loop after
// the station hears that its connection is gone.
class PadSession final : public StateCommands, private net::LineConnectionDelegate {
public:
    PadSession(Station& station, uint64_t id, std::shared_ptr<net::LineConnection> connection,
               net::ConnectionSlot slot);
    // Closes the connection; the pad is told nothing more.
    ~PadSession() override;
    PadSession(const PadSession&) = delete;
    PadSession& operator=(const PadSession&) = delete;

    uint64_t id() const { return id_; }
    // Past @open and @ok.
    bool isLinked() const { return linked_; }
    // "host:port" of the pad.
    const std::string& peer() const { return connection_->peer(); }
    // What the station's report shows of it once linked.
    LinkedPad linkedPad() const;
    // Sends OnDisplayEvent(0, pattern type, cookie).
    void sendLayoutReport(const LayoutReport& report);
    // Sends one stored pattern-type setting.
    void sendPatternTypeConfig(const char* patternType, const char* setting, int value);

    void SetEvent(const char* patternSet, const char* eventName, const char* cookie) override;
    void OnDisplayEvent(int value, const char* patternType, const char* cookie) override;
    void SetActiveLayoutPattern(const char* patternSet, const char* patternType,
                                const char* options) override;
    void SetPatternTypeConfig(const char* patternType, const char* settingName, int value) override;

private:
    void onLine(net::LineConnection& connection, std::string_view line) override;
    void onClosed(net::LineConnection& connection, std::string_view reason) override;

    void onFirstLine(std::string_view line);
    // What the lines of one read of the connection share, looked up once a
    // read: they arrived together, and each lookup costs more than a line's
    // own work.
    void refreshForRead();
    // Unix seconds when the line being applied came: the station's clock.
    double arrivalTime() {
        refreshForRead();
        return arrivedAt_;
    }
    // Whether the DEBUG line of each command is wanted (log4cplus answers by
    // walking the logger's parents): a level set now holds from the next read.
    bool commandsLogged() {
        refreshForRead();
        return commandsLogged_;
    }
    void openLink(const net::LinkOpen& open);
    void answerStateRequest(const StateRequest& asked);
    void applyCommand(std::string_view line);
    // Logs ERROR, answers @error with why and closes once it is written.
    void drop(std::string_view why);
    bool tokenAccepted(std::string_view given) const;
    // For this pad and in the station's metrics.
    void countApplied();
    void countRejected(CommandRejection why);
    // drop, counted as the refusal of a link or the rejection of a command.
    void refuse(LinkRefusal why, std::string_view text);
    void reject(CommandRejection why, std::string_view text);
    // What the state did not take (StateCommands). A position, tour or
    // event it does not have: counted as rejected with a WARN; the pad stays.
    void notApplied(const char* operation, CommandRejection why, std::string_view name) override;
    // Rejects the command: @error, and the pad is dropped.
    void refused(std::string_view text) override;
    void warn(std::string_view text) override;
    void layoutReported(const std::vector<LayoutReport>& reports) override;

    Station& station_; // not owned; owns this
    const uint64_t id_;
    const std::string label_;
    std::shared_ptr<net::LineConnection> connection_;
    net::ConnectionSlot slot_;
    ConnectionShell shell_;
    std::unique_ptr<VidframeProtocol> proxy_;
    bool linked_ = false;
    std::string padName_;
    bool firstLineSeen_ = false;
    bool ignored_ = false; // the command being applied was not applied (notApplied, refused)
    std::chrono::system_clock::time_point linkedAt_;
    uint64_t applied_ = 0;
    uint64_t rejected_ = 0;
    std::chrono::steady_clock::time_point readAt_{}; // of the read the two below are for
    double arrivedAt_ = 0;
    bool commandsLogged_ = false;
    // Until the first line; a linked pad holds no timer.
    std::unique_ptr<net::LoopTimer> openTimer_;
    std::unique_ptr<StateWatch> watch_;  // for a connection that asked @watch
    std::shared_ptr<MediaViewer> media_; // for a connection that asked @media
};

} // namespace kx::station
