// A GstRTSPMediaFactory subclass whose create_element reads the request's URL.
#include "cameras/CameraMediaFactory.h"

#include <memory>
#include <string>

#include <gst/gst.h>

#include "cameras/CameraClock.h"

namespace kx::cameras {
namespace {

// 320x240 at 10 frames a second as motion JPEG: every installed decoder
// reads it and sixteen of them stay cheap. The picture scrolls so that two
// frames always differ. The texts are set as properties afterwards, so no
// label can change the pipeline.
constexpr const char* kPicture =
    "( videotestsrc name=picture is-live=true horizontal-speed=2"
    " ! video/x-raw,width=320,height=240,framerate=10/1"
    " ! textoverlay name=label valignment=top halignment=left font-desc=\"Sans Bold 14\""
    " shaded-background=true"
    " ! textoverlay name=clock valignment=bottom halignment=left font-desc=\"Sans Bold 14\""
    " shaded-background=true"
    " ! videoconvert ! video/x-raw,format=I420 ! jpegenc quality=75 ! rtpjpegpay name=pay0 pt=26 )";

constexpr const char* kClockKey = "sd-picture-clock";

// The clock of one media, updated on its streaming thread before each frame
// is drawn; owned by the media's bin.
struct PictureClock {
    bool live = true;
    PlaybackRequest request;
    GstClockTime first = GST_CLOCK_TIME_NONE;
};

GstPadProbeReturn drawClock(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* clock = static_cast<PictureClock*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    double seconds = 0;
    if (clock->live) {
        seconds = static_cast<double>(g_get_real_time()) / 1e6;
    } else {
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        if (GST_CLOCK_TIME_IS_VALID(pts) && !GST_CLOCK_TIME_IS_VALID(clock->first))
            clock->first = pts;
        const double elapsed =
            GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<double>(pts - clock->first) / 1e9 : 0;
        seconds = pictureTime(clock->request, elapsed);
    }
    GstObject* overlay = gst_pad_get_parent(pad);
    if (overlay != nullptr) {
        g_object_set(overlay, "text", clockText(seconds).c_str(), nullptr);
        gst_object_unref(overlay);
    }
    return GST_PAD_PROBE_OK;
}

void freeClock(gpointer data) { delete static_cast<PictureClock*>(data); }

} // namespace
} // namespace kx::cameras

extern "C" {

struct SdCameraFactory {
    GstRTSPMediaFactory parent;
    // A copy: clients on GStreamer's threads may build media after the
    // simulator that made the factory is gone.
    kx::cameras::CameraSpec* camera;
    gboolean live;
};

struct SdCameraFactoryClass {
    GstRTSPMediaFactoryClass parent_class;
};

G_DEFINE_TYPE(SdCameraFactory, sd_camera_factory, GST_TYPE_RTSP_MEDIA_FACTORY)

static GstElement* sd_camera_factory_create_element(GstRTSPMediaFactory* base,
                                                    const GstRTSPUrl* url) {
    using namespace kx::cameras;
    auto* self = reinterpret_cast<SdCameraFactory*>(base);
    auto clock = std::make_unique<PictureClock>();
    clock->live = self->live;
    if (!self->live) {
        const auto request = parsePlaybackQuery(url->query != nullptr ? url->query : "");
        if (!request)
            return nullptr; // the client gets an error answer
        clock->request = *request;
    }
    GError* error = nullptr;
    GstElement* bin = gst_parse_launch(kPicture, &error);
    if (bin == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    g_clear_error(&error);
    GstElement* picture = gst_bin_get_by_name(GST_BIN(bin), "picture");
    gst_util_set_object_arg(G_OBJECT(picture), "pattern", self->camera->pattern.c_str());
    gst_object_unref(picture);
    GstElement* label = gst_bin_get_by_name(GST_BIN(bin), "label");
    g_object_set(label, "text", self->camera->label.c_str(), nullptr);
    gst_object_unref(label);
    GstElement* overlay = gst_bin_get_by_name(GST_BIN(bin), "clock");
    GstPad* pad = gst_element_get_static_pad(overlay, "video_sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, drawClock, clock.get(), nullptr);
    g_object_set_data_full(G_OBJECT(bin), kClockKey, clock.release(), freeClock);
    gst_object_unref(pad);
    gst_object_unref(overlay);
    return bin;
}

static void sd_camera_factory_finalize(GObject* object) {
    delete reinterpret_cast<SdCameraFactory*>(object)->camera;
    G_OBJECT_CLASS(sd_camera_factory_parent_class)->finalize(object);
}

static void sd_camera_factory_class_init(SdCameraFactoryClass* klass) {
    GST_RTSP_MEDIA_FACTORY_CLASS(klass)->create_element = sd_camera_factory_create_element;
    G_OBJECT_CLASS(klass)->finalize = sd_camera_factory_finalize;
}

static void sd_camera_factory_init(SdCameraFactory* self) {
    self->camera = nullptr;
    self->live = TRUE;
}

} // extern "C"

namespace kx::cameras {

GstRTSPMediaFactory* newCameraMediaFactory(const CameraSpec& camera, bool live) {
    auto* factory =
        static_cast<SdCameraFactory*>(g_object_new(sd_camera_factory_get_type(), nullptr));
    factory->camera = new CameraSpec(camera);
    factory->camera->password.clear(); // the server's auth checks logins
    factory->live = live;
    auto* base = reinterpret_cast<GstRTSPMediaFactory*>(factory);
    // Live video is one picture however many watch; each playback client asks
    // for a time of its own.
    gst_rtsp_media_factory_set_shared(base, live);
    return base;
}

std::optional<PlaybackRequest> mediaPlaybackRequest(GstRTSPMedia* media) {
    GstElement* bin = gst_rtsp_media_get_element(media);
    if (bin == nullptr)
        return std::nullopt;
    const auto* clock =
        static_cast<const PictureClock*>(g_object_get_data(G_OBJECT(bin), kClockKey));
    std::optional<PlaybackRequest> request;
    if (clock != nullptr && !clock->live)
        request = clock->request;
    gst_object_unref(bin);
    return request;
}

} // namespace kx::cameras
