// The scenario interpreter: directives in, the module's boundary traffic out.
#include "harness/ScenarioRunner.h"

#include <cstdint>
#include <stdexcept>

#include "Basekit/AssertionException.h"
#include "Switchyard/CmdHandler.h"
#include "Switchyard/CmdParser.h"

namespace kx::harness {
namespace {

// Runs a scenario line by line against a service made by the factory. runLine executes one
// directive or command under guarded, which prints failures as lines so that the scenario goes on,
// and then connects the endpoints the module asked for meanwhile. Endpoints are created on first
// use, kept by name in connections and wired to recorders that print what the module sends.
// connectOrder holds the order of wiring, which releaseService walks backwards before it drops the
// service and then the recorders.
constexpr std::string_view kBlanks = " \t";

// The endpoints the host asks a new service for, in this order.
constexpr const char* kStartEndpoints[] = {"Ctrl", "HelperCtrl", "PkCtrl", "AsCtrl"};

class HarnessEvent final : public ICmdEvent {
public:
    explicit HarnessEvent(int kind) : kind(kind) {}
    int getKind() const override { return kind; }

private:
    int kind;
};

bool startsWith(std::string_view text, std::string_view word) {
    return text.substr(0, word.size()) == word;
}

std::string_view trimLeft(std::string_view text) {
    const size_t start = text.find_first_not_of(kBlanks);
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view trim(std::string_view text) {
    text = trimLeft(text);
    // For text of blanks alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // result is empty.
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    for (text = trimLeft(text); !text.empty(); text = trimLeft(text)) {
        const size_t end = text.find_first_of(kBlanks);
        words.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    return words;
}

[[noreturn]] void reject(const std::string& why) { throw std::runtime_error(why); }

// What `@quiet window-build` leaves out: what the module does on the command
// that builds a pad window, the same for every pad.
constexpr std::string_view kWindowBuild = "window-build";

// Looks at the command word only, so the arguments of the command play no part in what is made
// quiet.
bool isWindowBuild(const CmdParser& parser) {
    return std::string_view(parser.getLastCmd("sd:")) == "AddScreenDeckWindow";
}

// The output quiet for one call into the module, whichever way it ends.
class QuietWhile {
public:
    QuietWhile(HarnessOutput& output, bool on) : output(output) { output.setQuiet(on); }
    QuietWhile(const QuietWhile&) = delete;
    QuietWhile& operator=(const QuietWhile&) = delete;
    // Sets quiet to false and not to its former value, so two of these must not be nested on one
    // output.
    ~QuietWhile() { output.setQuiet(false); }

private:
    HarnessOutput& output; // not owned; outlives this
};

void expectArguments(const std::vector<std::string_view>& words, size_t count) {
    // words holds the directive itself too, hence the + 1: "@event Ctrl 3" has three words for two
    // arguments.
    if (words.size() != count + 1)
        reject(std::string(words[0]) + " takes " + std::to_string(count) + " arguments");
}

// The one argument of a directive: a bare word, or a wire-format text for a
// name that is empty or holds blanks.
std::string readName(std::string_view directive, std::string_view argument) {
    const std::string usage = std::string(directive) + " takes 1 argument, a word or a quoted text";
    if (argument.empty())
        reject(usage);
    if (argument.front() != '"') {
        if (argument.find_first_of(kBlanks) != std::string_view::npos)
            reject(usage);
        return std::string(argument);
    }
    try {
        // The parser reads a whole command line, so a placeholder command word goes in front and
        // the quoted text becomes its first argument. Anything left after that argument falls
        // through to the usage error.
        CmdParser parser("name " + std::string(argument));
        std::string name = parser.getStr();
        if (parser.remaining() == 0)
            return name;
    } catch (const CmdParseError&) {
        // Reported as the usage below.
    }
    reject(usage);
}

} // namespace

ScenarioRunner::ScenarioRunner(ICmdServiceFactory* factory, HarnessOutput& output)
    : factory(factory), output(output) {
    // Guarded on its own, so a service that cannot be created is printed and the runner still
    // exists; later lines then report that there is no service.
    guarded([this] { createService("ScreenDeck"); });
    connectRequestedEndpoints();
}

ScenarioRunner::~ScenarioRunner() {
    if (service)
        releaseService();
}

// Runs fn and prints what it throws as one line. The first matching handler wins, so the specific
// types must stay ahead of std::exception.
template <class Fn> void ScenarioRunner::guarded(Fn&& fn) {
    try {
        fn();
    } catch (const AssertionException& failure) {
        output.line("EXCEPTION", failure.getText());
    } catch (const CmdParseError& failure) {
        output.line("ERROR", failure.what());
    } catch (const std::exception& failure) {
        output.line("ERROR", failure.what());
    }
}

void ScenarioRunner::runLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#')
        return;
    guarded([this, line] { runDirective(line); });
    // Done after the directive has returned, when the module is no longer inside the call that
    // made the request, and also when the directive failed.
    connectRequestedEndpoints();
}

void ScenarioRunner::runDirective(std::string_view line) {
    if (line.front() != '@') {
        const size_t end = line.find_first_of(kBlanks);
        const std::string_view name = line.substr(0, end);
        // "Ctrl  sd:X 1" splits into the endpoint "Ctrl" and the command "sd:X 1"; the command
        // keeps its inner blanks, as they may belong to a quoted argument.
        const std::string_view command =
            end == std::string_view::npos ? std::string_view() : trimLeft(line.substr(end));
        if (command.empty())
            reject(std::string(name) + ": no command");
        deliverCommand(name, command);
        return;
    }
    const std::vector<std::string_view> words = splitWords(line);
    const std::string_view directive = words[0];
    // Taken from the raw line and not from words, because a quoted name may itself hold blanks.
    const std::string_view argument = trimLeft(line.substr(directive.size()));
    if (directive == "@connect" || directive == "@disconnect") {
        raiseEvent(readName(directive, argument),
                   directive == "@connect" ? kCmdEventConnected : kCmdEventDisconnected);
    } else if (directive == "@event") {
        expectArguments(words, 2);
        int64_t kind = 0;
        // The range is that of a 32-bit integer, so the cast to int below loses nothing.
        if (!CmdParser::readInteger(words[2], INT32_MIN, INT32_MAX, &kind))
            reject("@event: the kind must be an integer, not " + std::string(words[2]));
        raiseEvent(std::string(words[1]), static_cast<int>(kind));
    } else if (directive == "@endpoint") {
        const std::string name = readName(directive, argument);
        if (!service)
            reject("@endpoint: no service");
        // Asks the service again even for a known name, then wires whatever endpoint it returns to
        // the recorders already there.
        connect(obtain(name, true));
    } else if (directive == "@destroy") {
        expectArguments(words, 0);
        if (!service)
            reject("@destroy: no service");
        releaseService();
    } else if (directive == "@service") {
        createService(readName(directive, argument));
    } else if (directive == "@quiet") {
        if (words.size() != 2 || words[1] != kWindowBuild)
            reject("@quiet takes 1 argument, what to leave out: " + std::string(kWindowBuild));
        quietWindowBuild = true;
    } else {
        reject("unknown directive " + std::string(directive));
    }
}

void ScenarioRunner::deliverCommand(std::string_view endpointName, std::string_view commandLine) {
    // The whole line is checked first: a line that does not parse reaches nothing.
    CmdParser parser(commandLine);
    if (!service)
        reject(std::string(endpointName) + ": no service");
    Connection& connection = obtainConnected(std::string(endpointName));
    CmdHandler* handler =
        connection.widgetEvents ? connection.widgetEvents.get() : connection.endpoint->getHandler();
    // Lives until the function is left, so output is back to normal before guarded prints a
    // failure of this call.
    const QuietWhile quiet(output, quietWindowBuild && isWindowBuild(parser));
    if (!handler->handleCmd(&parser))
        reject(connection.name + " did not take " + parser.getCmdWord());
}

void ScenarioRunner::raiseEvent(const std::string& endpointName, int kind) {
    if (!service)
        reject(endpointName + ": no service");
    Connection& connection = obtainConnected(endpointName);
    HarnessEvent event(kind);
    connection.endpoint->getHandler()->handleEvent(&event);
}

void ScenarioRunner::createService(const std::string& className) {
    // A refused class leaves the current service in place.
    std::unique_ptr<CmdService> created = factory->createService(className.c_str(), nullptr);
    if (service)
        releaseService();
    service = std::move(created);
    for (const char* name : kStartEndpoints)
        guarded([this, name] { obtainConnected(name); });
}

void ScenarioRunner::releaseService() {
    // As the host does: every endpoint it connected is disconnected before
    // the service goes, the newest first, so that the notices of the video
    // box endpoints still find the widget endpoint they restyle the pad with.
    for (auto it = connectOrder.rbegin(); it != connectOrder.rend(); ++it) {
        Connection* connection = *it;
        // A disconnect that throws is printed, and the remaining endpoints are still disconnected.
        guarded([connection] { connection->endpoint->disconnect(); });
    }
    // These pointers lead into connections, so they must be gone before that map is emptied.
    connectOrder.clear();
    requestedEndpoints.clear();
    service.reset();
    // The recorders go after the service, which may still point at them.
    connections.clear();
}

// Returns the entry for name, creating endpoint and recorders on first use. With askAgain a known
// entry gets a new endpoint from the service but keeps its recorders and its connected flag. It
// needs a service, which callers check.
ScenarioRunner::Connection& ScenarioRunner::obtain(const std::string& name, bool askAgain) {
    auto known = connections.find(name);
    if (known != connections.end() && !askAgain)
        return known->second;
    ServiceEndpoint* endpoint = service->createEndpoint(name.c_str());
    if (known != connections.end()) {
        known->second.endpoint = endpoint;
        return known->second;
    }

    Connection connection;
    connection.name = name;
    connection.endpoint = endpoint;
    if (startsWith(name, "PkCtrl")) {
        // The handler must also be the typed widget interface, as the proxy below turns "pk:"
        // command lines into calls on it. Rejecting here leaves no entry behind, so a later use of
        // the name tries again.
        auto* widgetFace = dynamic_cast<PanelkitCtrlIntf*>(endpoint->getHandler());
        if (widgetFace == nullptr)
            reject(name + " does not speak the widget protocol");
        connection.shell = std::make_unique<RecordingShell>(output, name);
        connection.widgets = std::make_unique<RecordingWidgetService>(output, name);
        connection.widgetEvents =
            Panelkit_createPanelkitCtrlIntfImpl(connection.shell.get(), widgetFace, "pk:");
    } else if (startsWith(name, "HelperCtrl")) {
        connection.shell = std::make_unique<RecordingShell>(
            output, name, [this](std::string_view line) { noteSentToHelper(line); });
    } else {
        connection.shell = std::make_unique<RecordingShell>(output, name);
    }
    // connectOrder keeps pointers to these entries, so the container must not move them when
    // others are added.
    return connections.emplace(name, std::move(connection)).first->second;
}

void ScenarioRunner::connect(Connection& connection) {
    if (connection.widgets) {
        // Both sides are attached, so that widget calls reach the recorder and the recorder can
        // pass a disconnect back.
        connection.endpoint->attachPeer(connection.widgets.get());
        connection.widgets->attachPeer(connection.endpoint);
    } else {
        connection.endpoint->shellConnectEx(connection.shell.get(), nullptr);
    }
    // Wiring an endpoint again through "@endpoint" must not list it twice, or releaseService would
    // disconnect it twice.
    if (!connection.connected) {
        connection.connected = true;
        connectOrder.push_back(&connection);
    }
}

ScenarioRunner::Connection& ScenarioRunner::obtainConnected(const std::string& name) {
    Connection& connection = obtain(name, false);
    if (!connection.connected)
        connect(connection);
    return connection;
}

void ScenarioRunner::noteSentToHelper(std::string_view line) {
    // Runs inside the module's call: only note the request here.
    try {
        CmdParser parser(line);
        if (std::string_view(parser.getLastCmd("sdh:")) != "Helper_SetupVidframeConnection")
            return;
        // Arguments are read in order, so these two calls are needed just to reach the third, the
        // endpoint name.
        parser.getStr(); // the pad name
        parser.getStr(); // the pin
        requestedEndpoints.emplace_back(parser.getStr());
    } catch (const CmdParseError&) {
        // A malformed request wires nothing; the line itself has been printed.
    }
}

void ScenarioRunner::connectRequestedEndpoints() {
    std::vector<std::string> names;
    // Swapping empties the shared list first: connecting may make the module ask for more, which
    // would otherwise change the list during the loop. Such new requests wait for the next call.
    names.swap(requestedEndpoints);
    for (const std::string& name : names)
        guarded([this, &name] {
            if (service)
                obtainConnected(name);
        });
}

} // namespace kx::harness
