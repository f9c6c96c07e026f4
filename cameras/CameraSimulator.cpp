// The simulator's servers on their own GLib thread. Everything GStreamer
// calls back (client connections, play requests, the session clean-up) runs
// on that thread; the record is the only thing it shares.
#include "cameras/CameraSimulator.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "cameras/CameraClock.h"
#include "cameras/CameraMediaFactory.h"
#include "cameras/ServedRecord.h"

namespace kx::cameras {

namespace {

// The role of clients that have shown no login. Paths of cameras without a login grant it full
// use, the others only the sight of the path.
constexpr const char* kAnonymous = "anonymous";
// Sessions of clients that vanished without a TEARDOWN are dropped this often.
constexpr guint kCleanupSeconds = 2;

// An IPv6 address needs brackets in a URL, or its own colons could not be told from the one before
// the port.
std::string rtspUrl(const std::string& address, uint16_t port, const std::string& path) {
    const bool v6 = address.find(':') != std::string::npos;
    return "rtsp://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + path;
}

// "/live/<n>" or "/playback/<n>": whether live, and n; null for other paths.
std::optional<std::pair<bool, int32_t>> parsePath(std::string_view path) {
    for (const bool live : {true, false}) {
        const std::string_view prefix = live ? "/live/" : "/playback/";
        if (!path.starts_with(prefix))
            continue;
        const std::string_view digits = path.substr(prefix.size());
        int32_t number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The digits must reach the end of the path: "/live/12" gives true and 12, while "/live/"
        // and "/live/12/x" give null.
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            return std::make_pair(live, number);
    }
    return std::nullopt;
}

} // namespace

std::string ServedCamera::liveUrl() const {
    return rtspUrl(address, livePort, "/live/" + std::to_string(sourceNo));
}

std::string ServedCamera::playbackUrl() const {
    return rtspUrl(address, playbackPort, "/playback/" + std::to_string(sourceNo));
}

// The CameraSimulator constructor fills the servers and their books on the caller's thread and
// then starts run() on the loop's thread. After that the list of servers no longer changes, so the
// loop's callbacks read it without a lock, until the destructor has joined the thread and takes
// everything apart.
struct CameraSimulator::Impl {
    // What a server's callbacks need. GStreamer serves clients on threads of
    // its own pool, which may still finish a request after the simulator is
    // gone, so every client holds a share of it.
    struct ServerBook {
        std::string name; // "<address>:<port>" for the record
        std::shared_ptr<ServedRecord> record;
        // Label and number of the cameras on each kind of path; complete
        // before the first client comes.
        std::vector<std::pair<std::string, int32_t>> live;
        std::vector<std::pair<std::string, int32_t>> playback;
    };

    // One listening socket and the paths it serves.
    struct Server {
        std::string address;
        uint16_t port = 0; // as bound
        GstRTSPServer* server = nullptr;
        GstRTSPAuth* auth = nullptr; // made when a camera on it has a login
        // The listening source's id in the context, by which closeAll finds it again.
        guint source = 0;
        std::shared_ptr<ServerBook> book;
    };

    Impl(std::vector<CameraSpec> specs, const std::string& recordPath)
        : cameras(std::move(specs)), record(std::make_shared<ServedRecord>(recordPath)) {}

    // Also runs when the CameraSimulator constructor throws halfway: the thread is then not
    // joinable, cleanup may still be null, and the servers made so far are released.
    ~Impl() {
        if (thread.joinable()) {
            // Clients are closed on the loop's own thread, then the loop ends.
            g_main_context_invoke(context, &Impl::closeAll, this);
            // closeAll is queued on the context, so it is carried out even if the loop has not
            // begun to turn. Once join returns, no callback of the loop can touch what is released
            // below.
            thread.join();
        }
        for (auto& server : servers) {
            if (server->auth != nullptr)
                g_object_unref(server->auth);
            g_object_unref(server->server);
        }
        if (cleanup != nullptr) {
            g_source_destroy(cleanup);
            g_source_unref(cleanup);
        }
        if (loop != nullptr)
            g_main_loop_unref(loop);
        if (context != nullptr)
            g_main_context_unref(context);
    }

    // Port 0 skips the search, so each such call opens a server of its own. The returned reference
    // stays valid when more servers are added, because the vector holds pointers; the constructor
    // relies on this for its live server.
    Server& serverFor(const std::string& address, uint16_t port) {
        if (port != 0)
            for (auto& server : servers)
                if (server->address == address && server->port == port)
                    return *server;
        auto server = std::make_unique<Server>();
        server->address = address;
        server->server = gst_rtsp_server_new();
        gst_rtsp_server_set_address(server->server, address.c_str());
        gst_rtsp_server_set_service(server->server, std::to_string(port).c_str());
        // Attaching to this context puts the listening socket on the simulator's own loop.
        // Connections are handled only once run() turns it, which gives mount time to complete the
        // books.
        server->source = gst_rtsp_server_attach(server->server, context);
        if (server->source == 0) {
            // The server is not in the list yet, so ~Impl would not release it.
            g_object_unref(server->server);
            throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
        }
        // With port 0 the system picks the number, so it is read back for the URLs and the record.
        server->port = static_cast<uint16_t>(gst_rtsp_server_get_bound_port(server->server));
        server->book = std::make_shared<ServerBook>();
        server->book->name = address + ":" + std::to_string(server->port);
        server->book->record = record;
        g_signal_connect_data(server->server, "client-connected",
                              G_CALLBACK(&Impl::clientConnected), shareBook(server->book),
                              &Impl::releaseBook, GConnectFlags(0));
        servers.push_back(std::move(server));
        return *servers.back();
    }

    // Called twice for each camera, once per kind of path. The role given to a user's token and
    // the role allowed on the factory must be the same string, as that match is what opens the
    // path after a login.
    void mount(Server& server, const CameraSpec& camera, bool live) {
        GstRTSPMediaFactory* factory = newCameraMediaFactory(camera, live);
        const char* role = kAnonymous;
        // The prefix keeps a user named "anonymous" apart from clients without a login. The string
        // must outlive role, which points into it.
        const std::string userRole = "user-" + camera.userName;
        if (!camera.userName.empty()) {
            role = userRole.c_str();
            // Made once, by the first camera with a login on this server. The default token gives
            // clients without credentials the anonymous role, so a camera without a login can
            // share the server and stay open.
            if (server.auth == nullptr) {
                server.auth = gst_rtsp_auth_new();
                gst_rtsp_auth_set_supported_methods(server.auth, GST_RTSP_AUTH_DIGEST);
                GstRTSPToken* anonymous = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE,
                                                             G_TYPE_STRING, kAnonymous, nullptr);
                gst_rtsp_auth_set_default_token(server.auth, anonymous);
                gst_rtsp_token_unref(anonymous);
                gst_rtsp_server_set_auth(server.server, server.auth);
            }
            GstRTSPToken* token =
                gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, role, nullptr);
            gst_rtsp_auth_add_digest(server.auth, camera.userName.c_str(), camera.password.c_str(),
                                     token);
            gst_rtsp_token_unref(token);
        }
        gst_rtsp_media_factory_add_role(factory, role, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                        G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                        G_TYPE_BOOLEAN, TRUE, nullptr);
        // Without a login a client may see the path but not open it: it gets
        // 401 and a challenge (no access at all would be a 404 it never
        // answers with its credentials).
        if (role != kAnonymous)
            gst_rtsp_media_factory_add_role(
                factory, kAnonymous, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, FALSE, nullptr);
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server.server);
        const std::string path =
            std::string(live ? "/live/" : "/playback/") + std::to_string(camera.sourceNo);
        gst_rtsp_mount_points_add_factory(mounts, path.c_str(), factory); // takes the factory
        g_object_unref(mounts);
        (live ? server.book->live : server.book->playback)
            .emplace_back(camera.label, camera.sourceNo);
    }

    // GLib hands callbacks a bare pointer, so each handler gets a shared_ptr of its own on the
    // heap. releaseBook deletes it when GLib drops the handler, and the last share frees the book.
    static gpointer shareBook(const std::shared_ptr<ServerBook>& book) {
        return new std::shared_ptr<ServerBook>(book);
    }

    static void releaseBook(gpointer data, GClosure*) {
        delete static_cast<std::shared_ptr<ServerBook>*>(data);
    }

    static ServerBook& book(gpointer data) {
        return **static_cast<std::shared_ptr<ServerBook>*>(data);
    }

    void run() {
        // Makes the context this thread's default while the loop runs, so that GLib code attaching
        // sources to the thread's default context reaches this loop.
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    }

    // The client's handler takes a further share of the book, because the client may outlive the
    // server's handler and its share.
    static void clientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
        book(data).record->connected(book(data).name);
        g_signal_connect_data(client, "play-request", G_CALLBACK(&Impl::playRequested),
                              shareBook(*static_cast<std::shared_ptr<ServerBook>*>(data)),
                              &Impl::releaseBook, GConnectFlags(0));
    }

    // Finds the label by the path's kind and number: "/playback/2" is looked up as 2 among the
    // playback cameras. A path that fits no camera leaves no entry in the record.
    static void playRequested(GstRTSPClient*, GstRTSPContext* context, gpointer data) {
        const ServerBook& server = book(data);
        if (context->uri == nullptr || context->uri->abspath == nullptr)
            return;
        const auto path = parsePath(context->uri->abspath);
        if (!path)
            return;
        const auto& cameras = path->first ? server.live : server.playback;
        for (const auto& [label, sourceNo] : cameras) {
            if (sourceNo != path->second)
                continue;
            // Stands for live video: from now, at normal speed. The clock counts microseconds,
            // hence the division to unix seconds.
            PlaybackRequest request{static_cast<int64_t>(g_get_real_time() / 1000000), 1};
            if (!path->first) {
                // PLAY names the aggregate control URL without the query; the
                // media knows what was asked when it was built.
                if (context->sessmedia == nullptr)
                    return;
                const auto asked =
                    mediaPlaybackRequest(gst_rtsp_session_media_get_media(context->sessmedia));
                if (!asked)
                    return;
                request = *asked;
            }
            server.record->played(server.name, label, context->uri->abspath, path->first,
                                  request.start, request.rate);
            return;
        }
    }

    // Runs on the loop's thread from the timer set in the constructor; G_SOURCE_CONTINUE keeps the
    // timer going.
    static gboolean cleanSessions(gpointer data) {
        for (auto& server : static_cast<Impl*>(data)->servers) {
            GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server->server);
            gst_rtsp_session_pool_cleanup(pool);
            g_object_unref(pool);
        }
        return G_SOURCE_CONTINUE;
    }

    static GstRTSPFilterResult closeClient(GstRTSPServer*, GstRTSPClient*, gpointer) {
        return GST_RTSP_FILTER_REMOVE;
    }

    // Runs once on the loop's thread. Clients are closed and listening stops within one callback,
    // so the loop accepts no new connection in between. Quitting lets run() return and ~Impl's
    // join finish.
    static gboolean closeAll(gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        for (auto& server : impl->servers) {
            gst_rtsp_server_client_filter(server->server, &Impl::closeClient, nullptr);
            GSource* source = g_main_context_find_source_by_id(impl->context, server->source);
            if (source != nullptr)
                g_source_destroy(source);
        }
        g_main_loop_quit(impl->loop);
        return G_SOURCE_REMOVE;
    }

    std::vector<CameraSpec> cameras;
    std::shared_ptr<ServedRecord> record;
    // Must stay declared before loop, whose initializer uses it.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GSource* cleanup = nullptr;
    std::vector<std::unique_ptr<Server>> servers;
    // Started last and joined first, since it uses the members above; destroying a std::thread
    // that is still joinable would end the process.
    std::thread thread;
};

CameraSimulator::CameraSimulator(std::vector<CameraSpec> cameras, const std::string& recordPath) {
    // Comes before GStreamer is started or a socket opened, so a bad list throws with nothing to
    // undo.
    checkCameras(cameras);
    gst_init(nullptr, nullptr);
    impl_ = std::make_unique<Impl>(std::move(cameras), recordPath);
    for (const CameraSpec& camera : impl_->cameras) {
        Impl::Server& live = impl_->serverFor(camera.address, camera.livePort);
        impl_->mount(live, camera, true);
        // A fixed port given for both paths finds the live server again.
        Impl::Server& playback = impl_->serverFor(camera.address, camera.playbackPort);
        impl_->mount(playback, camera, false);
        // Holds the ports as bound, so the URLs are right for port 0 too. The last value tells
        // whether a login is asked for.
        served_.push_back({camera.label, camera.address, live.port, playback.port, camera.sourceNo,
                           !camera.userName.empty()});
    }
    impl_->cleanup = g_timeout_source_new_seconds(kCleanupSeconds);
    // The bare pointer stays valid because only the loop's thread calls cleanSessions, and ~Impl
    // joins that thread before the members go.
    g_source_set_callback(impl_->cleanup, &Impl::cleanSessions, impl_.get(), nullptr);
    g_source_attach(impl_->cleanup, impl_->context);
    // Has to be the last step: the servers and books were filled without a lock, and from here on
    // the loop's thread reads them.
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

// Defaulted here because unique_ptr needs the complete Impl to delete it; ~Impl does the shutdown.
CameraSimulator::~CameraSimulator() = default;

} // namespace kx::cameras
