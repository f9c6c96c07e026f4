// The interpreter of scenario files: one service of the module with recorders
// in place of every peer, fed one directive a line, printing in order what
// crosses the module's boundary.
//
// Directives (blank lines and lines starting with '#' are skipped):
//   <endpoint> <command line>   the command arrives at that endpoint
//   @connect <endpoint>         an event of kind 1 reaches the endpoint
//   @disconnect <endpoint>      an event of kind 2
//   @event <endpoint> <kind>    an event of any kind
//   @endpoint <endpoint>        the shell asks for the endpoint and connects it
//   @destroy                    disconnect every endpoint, destroy the service
//   @service <class name>       a new service of that class; the current one,
//                               if any, is released first as by @destroy
//   @quiet window-build         from here on, what the module sends and logs
//                               below WARN while it builds a pad window
//                               (sd:AddScreenDeckWindow) is not printed
// The one name of @connect, @disconnect, @endpoint and @service may be given
// as a quoted text of the wire format, for a name that is empty or odd.
// An endpoint named in a directive is asked for and connected on first use.
// Ctrl*, HelperCtrl*, AsCtrl* and VfCtrl* endpoints are shell-connected with
// their default prefixes; PkCtrl* endpoints are peer-connected to a recording
// widget service, and their inbound lines are "pk:" widget events.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Switchyard/CmdService.h"
#include "harness/HarnessOutput.h"
#include "harness/Recorders.h"

namespace kx::harness {

class ScenarioRunner {
public:
    // The factory outlives the runner. Asks for a "ScreenDeck" service and
    // its Ctrl, HelperCtrl, PkCtrl and AsCtrl endpoints.
    ScenarioRunner(ICmdServiceFactory* factory, HarnessOutput& output);
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;
    // Releases the service as @destroy does; the caller mutes the output first.
    ~ScenarioRunner();

    // Runs one line of a scenario. Every failure is printed; none escapes.
    void runLine(std::string_view line);

private:
    // One endpoint of the service that the harness has asked for, with the
    // recorders that stand for its peer.
    struct Connection {
        std::string name;
        ServiceEndpoint* endpoint = nullptr; // not owned; the service owns it
        // The shell it is connected through; for a widget endpoint, only the
        // shell of its event decoder, which never sends.
        std::unique_ptr<RecordingShell> shell;
        // Widget endpoints only: the peer, and the decoder of inbound widget
        // events onto the endpoint's widget face.
        std::unique_ptr<RecordingWidgetService> widgets;
        std::unique_ptr<PanelkitCtrlIntf> widgetEvents;
        bool connected = false;
    };

    // Runs fn; an exception it ends in is printed, never passed on.
    template <class Fn> void guarded(Fn&& fn);

    void runDirective(std::string_view line);
    void deliverCommand(std::string_view endpointName, std::string_view commandLine);
    void raiseEvent(const std::string& endpointName, int kind);

    void createService(const std::string& className);
    void releaseService();
    // The harness's record of the endpoint, asking the service for it the
    // first time (or every time with askAgain).
    Connection& obtain(const std::string& name, bool askAgain);
    void connect(Connection& connection);
    Connection& obtainConnected(const std::string& name);

    void noteSentToHelper(std::string_view line);
    void connectRequestedEndpoints();

    ICmdServiceFactory* factory; // not owned; outlives this
    HarnessOutput& output;       // not owned; outlives this
    std::unique_ptr<CmdService> service;
    std::map<std::string, Connection, std::less<>> connections;
    std::vector<Connection*> connectOrder; // those connected, in order
    // Video box endpoints the helper was asked to wire, connected once the
    // current directive has finished (never inside the module's call).
    std::vector<std::string> requestedEndpoints;
    bool quietWindowBuild = false; // @quiet window-build seen
};

} // namespace kx::harness
