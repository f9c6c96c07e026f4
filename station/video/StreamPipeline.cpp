// The pipeline of one stream, and the hand-over from GStreamer's threads to
// the loop: the newest picture waits in one slot with a flag saying a
// delivery is already posted, so a slow loop drops pictures instead of
// queueing them; errors are posted as they come.
#include "station/video/StreamPipeline.h"

#include <mutex>
#include <optional>

#include <boost/asio/post.hpp>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace kx::station::video {

namespace {

// After decoding: at most 5 pictures a second, scaled (borders keep the
// aspect) and encoded for the page. rtspsrc and decodebin are linked by hand
// as their pads appear.
constexpr const char* kAfterDecode =
    "videorate max-rate=5 ! videoconvert ! videoscale add-borders=true"
    " ! video/x-raw,width=320,height=240,pixel-aspect-ratio=1/1"
    " ! jpegenc quality=70 ! appsink name=sink max-buffers=1 drop=true sync=false";

// TCP interleaved: one connection a stream, no UDP ports to open.
constexpr guint kTransportTcp = 4; // GST_RTSP_LOWER_TRANS_TCP
constexpr guint64 kTcpTimeoutMicroseconds = 5'000'000;
constexpr guint kLatencyMilliseconds = 200;

bool isVideoRtp(GstCaps* caps) {
    const GstStructure* s = caps != nullptr ? gst_caps_get_structure(caps, 0) : nullptr;
    const char* media = s != nullptr ? gst_structure_get_string(s, "media") : nullptr;
    return media != nullptr && std::string_view(media) == "video";
}

} // namespace

struct StreamPipeline::Shared {
    boost::asio::io_context& io;
    StreamCallbacks callbacks; // used on the loop's thread only
    std::weak_ptr<Shared> self;
    GstElement* pipeline = nullptr;
    GstElement* decode = nullptr;  // not owned; inside the pipeline
    GstElement* convert = nullptr; // not owned; the first element after decoding
    bool closed = false;           // loop's thread: the owner is gone

    std::mutex mutex; // guards what follows, written by GStreamer's threads
    std::shared_ptr<const std::string> picture;
    double elapsed = 0;
    GstClockTime firstPts = GST_CLOCK_TIME_NONE;
    bool deliveryPosted = false;
    bool failurePosted = false;

    explicit Shared(boost::asio::io_context& context, StreamCallbacks c)
        : io(context), callbacks(std::move(c)) {}

    void postFailure(std::string why) {
        {
            std::lock_guard lock(mutex);
            if (failurePosted)
                return;
            failurePosted = true;
        }
        boost::asio::post(io, [weak = self, why = std::move(why)] {
            const auto shared = weak.lock();
            if (shared && !shared->closed)
                shared->callbacks.failed(why);
        });
    }

    void deliver() {
        std::shared_ptr<const std::string> jpeg;
        double seconds = 0;
        {
            std::lock_guard lock(mutex);
            deliveryPosted = false;
            jpeg = std::move(picture);
            seconds = elapsed;
        }
        if (jpeg && !closed)
            callbacks.picture(std::move(jpeg), seconds);
    }

    // Streaming thread.
    static GstFlowReturn newSample(GstAppSink* sink, gpointer data) {
        auto* shared = static_cast<Shared*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (sample == nullptr)
            return GST_FLOW_EOS;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            auto jpeg = std::make_shared<const std::string>(reinterpret_cast<const char*>(map.data),
                                                            map.size);
            gst_buffer_unmap(buffer, &map);
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            bool post = false;
            {
                std::lock_guard lock(shared->mutex);
                if (GST_CLOCK_TIME_IS_VALID(pts) && !GST_CLOCK_TIME_IS_VALID(shared->firstPts))
                    shared->firstPts = pts;
                shared->elapsed = GST_CLOCK_TIME_IS_VALID(pts) && pts >= shared->firstPts
                                      ? static_cast<double>(pts - shared->firstPts) / 1e9
                                      : shared->elapsed;
                shared->picture = std::move(jpeg);
                post = !shared->deliveryPosted;
                shared->deliveryPosted = true;
            }
            if (post)
                boost::asio::post(shared->io, [weak = shared->self] {
                    if (const auto locked = weak.lock())
                        locked->deliver();
                });
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Any thread that posts on the bus.
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* shared = static_cast<Shared*>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            shared->postFailure(std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " +
                                (error != nullptr ? error->message : "error"));
            g_clear_error(&error);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            shared->postFailure("end of stream");
        }
        // A handler that drops a message owns it.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    static gboolean selectStream(GstElement*, guint, GstCaps* caps, gpointer) {
        // Only the picture; a camera's audio is not played.
        return isVideoRtp(caps) ? TRUE : FALSE;
    }

    static void linkNewPad(GstPad* pad, GstElement* next) {
        GstPad* sink = gst_element_get_static_pad(next, "sink");
        if (!gst_pad_is_linked(sink))
            gst_pad_link(pad, sink);
        gst_object_unref(sink);
    }

    static void sourcePadAdded(GstElement*, GstPad* pad, gpointer data) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (isVideoRtp(caps))
            linkNewPad(pad, static_cast<Shared*>(data)->decode);
        if (caps != nullptr)
            gst_caps_unref(caps);
    }

    static void decodedPadAdded(GstElement*, GstPad* pad, gpointer data) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        const GstStructure* s = caps != nullptr ? gst_caps_get_structure(caps, 0) : nullptr;
        if (s != nullptr && g_str_has_prefix(gst_structure_get_name(s), "video/"))
            linkNewPad(pad, static_cast<Shared*>(data)->convert);
        if (caps != nullptr)
            gst_caps_unref(caps);
    }
};

StreamPipeline::StreamPipeline(boost::asio::io_context& io, const StreamTarget& target,
                               StreamCallbacks callbacks)
    : shared_(std::make_shared<Shared>(io, std::move(callbacks))) {
    gst_init(nullptr, nullptr);
    Shared& s = *shared_;
    s.self = shared_;
    GError* error = nullptr;
    GstElement* after = gst_parse_bin_from_description(kAfterDecode, TRUE, &error);
    GstElement* source = gst_element_factory_make("rtspsrc", nullptr);
    s.decode = gst_element_factory_make("decodebin", nullptr);
    if (after == nullptr || source == nullptr || s.decode == nullptr) {
        const std::string why =
            error != nullptr ? error->message : "a GStreamer element is missing";
        g_clear_error(&error);
        for (GstElement* element : {after, source, s.decode})
            if (element != nullptr)
                gst_object_unref(gst_object_ref_sink(element));
        s.decode = nullptr;
        s.postFailure(why);
        return;
    }
    g_clear_error(&error);
    s.pipeline = gst_pipeline_new(nullptr);
    gst_bin_add_many(GST_BIN(s.pipeline), source, s.decode, after, nullptr);
    s.convert = after;
    g_object_set(source, "location", target.url.c_str(), "protocols", kTransportTcp, "tcp-timeout",
                 kTcpTimeoutMicroseconds, "latency", kLatencyMilliseconds, nullptr);
    if (!target.userName.empty())
        g_object_set(source, "user-id", target.userName.c_str(), "user-pw", target.password.c_str(),
                     nullptr);
    g_signal_connect(source, "select-stream", G_CALLBACK(&Shared::selectStream), nullptr);
    g_signal_connect(source, "pad-added", G_CALLBACK(&Shared::sourcePadAdded), &s);
    g_signal_connect(s.decode, "pad-added", G_CALLBACK(&Shared::decodedPadAdded), &s);

    GstElement* sink = gst_bin_get_by_name(GST_BIN(after), "sink");
    GstAppSinkCallbacks sinkCallbacks{};
    sinkCallbacks.new_sample = &Shared::newSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &sinkCallbacks, &s, nullptr);
    gst_object_unref(sink);

    GstBus* bus = gst_element_get_bus(s.pipeline);
    gst_bus_set_sync_handler(bus, &Shared::busMessage, &s, nullptr);
    gst_object_unref(bus);
    {
        // Publishes everything set up so far to GStreamer's threads, which
        // take the mutex before they read any of it (GLib's own hand-over is
        // invisible to thread sanitizers).
        std::lock_guard publish(s.mutex);
    }
    if (gst_element_set_state(s.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        s.postFailure("the stream cannot start");
}

StreamPipeline::~StreamPipeline() {
    shared_->closed = true;
    if (shared_->pipeline == nullptr)
        return;
    // NULL joins every streaming thread, so nothing calls back into shared_
    // from GStreamer afterwards; deliveries already posted find it closed.
    gst_element_set_state(shared_->pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(shared_->pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(shared_->pipeline);
}

} // namespace kx::station::video
