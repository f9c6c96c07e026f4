// A GstRTSPMediaFactory subclass whose create_element reads the request's URL.
#include "cameras/CameraMediaFactory.h"

#include <algorithm>
#include <memory>
#include <string>

#include <gst/gst.h>
#include <gst/video/video.h>

#include "cameras/CameraClock.h"
#include "cameras/TimeStrip.h"

namespace kx::cameras {
namespace {

// The picture at 25 frames a second, scrolling so that two frames always
// differ, with the label at the top, the clock above the time strip at the
// bottom; then what a real camera sends: H.264 without B-frames and a key
// frame every second, or motion JPEG. Only numbers are put into the text;
// texts and fonts are set as properties afterwards, so no label can change
// the pipeline.
constexpr int kFramesPerSecond = 25;

std::string pictureDescription(const CameraSpec& camera) {
    const std::string size = "width=" + std::to_string(camera.width) +
                             ",height=" + std::to_string(camera.height) +
                             ",framerate=" + std::to_string(kFramesPerSecond) + "/1";
    const std::string encode =
        camera.codec == CameraSpec::Codec::H264
            ? "x264enc name=encoder tune=zerolatency speed-preset=ultrafast bframes=0 threads=1"
              " key-int-max=" +
                  std::to_string(kFramesPerSecond) +
                  " ! video/x-h264,profile=constrained-baseline"
                  " ! rtph264pay name=pay0 pt=96 config-interval=-1"
            : "jpegenc name=encoder quality=75 ! rtpjpegpay name=pay0 pt=26";
    return "( videotestsrc name=picture is-live=true horizontal-speed=2 ! video/x-raw," + size +
           " ! textoverlay name=label valignment=top halignment=left shaded-background=true"
           " ! textoverlay name=clock valignment=bottom halignment=left shaded-background=true"
           " ! videoconvert ! video/x-raw,format=I420 ! " +
           encode + " )";
}

constexpr const char* kClockKey = "sd-picture-clock";

// The clock of one media, updated on its streaming thread before each frame
// is drawn; owned by the media's bin. The clock text is drawn first, the
// strip at the encoder's input carries the same moment.
struct PictureClock {
    bool live = true;
    PlaybackRequest request;
    GstClockTime first = GST_CLOCK_TIME_NONE;
    GstElement* overlay = nullptr; // not owned; inside the bin
    std::string shownText;         // set on the overlay last: no redraw while it holds
    double seconds = 0;            // the time of the picture being drawn
};

double pictureSeconds(PictureClock& clock, GstBuffer* buffer) {
    if (clock.live)
        return static_cast<double>(g_get_real_time()) / 1e6;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (GST_CLOCK_TIME_IS_VALID(pts) && !GST_CLOCK_TIME_IS_VALID(clock.first))
        clock.first = pts;
    const double elapsed =
        GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<double>(pts - clock.first) / 1e9 : 0;
    return pictureTime(clock.request, elapsed);
}

GstPadProbeReturn drawClock(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* clock = static_cast<PictureClock*>(data);
    clock->seconds = pictureSeconds(*clock, GST_PAD_PROBE_INFO_BUFFER(info));
    std::string text = clockText(clock->seconds);
    if (text != clock->shownText) {
        g_object_set(clock->overlay, "text", text.c_str(), nullptr);
        clock->shownText = std::move(text);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn drawStrip(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    const auto* clock = static_cast<const PictureClock*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    const bool known = caps != nullptr && gst_video_info_from_caps(&video, caps);
    if (caps != nullptr)
        gst_caps_unref(caps);
    if (!known)
        return GST_PAD_PROBE_OK;
    // The buffer may be shared with no one but this branch; writable makes sure.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    auto plane = [&frame](int n) {
        return Plane{static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, n)),
                     GST_VIDEO_FRAME_PLANE_STRIDE(&frame, n)};
    };
    drawTimeStrip(plane(0), plane(1), plane(2), GST_VIDEO_FRAME_WIDTH(&frame),
                  GST_VIDEO_FRAME_HEIGHT(&frame), static_cast<int64_t>(clock->seconds * 1000));
    gst_video_frame_unmap(&frame);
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
    GstElement* bin = gst_parse_launch(pictureDescription(*self->camera).c_str(), &error);
    if (bin == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    g_clear_error(&error);
    GstElement* picture = gst_bin_get_by_name(GST_BIN(bin), "picture");
    gst_util_set_object_arg(G_OBJECT(picture), "pattern", self->camera->pattern.c_str());
    gst_object_unref(picture);
    // Texts about a seventeenth of the picture's height; the clock clears the strip.
    const int height = self->camera->height;
    const std::string font = "Sans Bold " + std::to_string(std::max(6, height / 24));
    GstElement* label = gst_bin_get_by_name(GST_BIN(bin), "label");
    g_object_set(label, "text", self->camera->label.c_str(), "font-desc", font.c_str(), nullptr);
    gst_object_unref(label);
    GstElement* overlay = gst_bin_get_by_name(GST_BIN(bin), "clock");
    g_object_set(overlay, "font-desc", font.c_str(), "ypad", height / 20 + 4, nullptr);
    clock->overlay = overlay;
    GstPad* pad = gst_element_get_static_pad(overlay, "video_sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, drawClock, clock.get(), nullptr);
    gst_object_unref(pad);
    gst_object_unref(overlay);
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(bin), "encoder");
    pad = gst_element_get_static_pad(encoder, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, drawStrip, clock.get(), nullptr);
    gst_object_unref(pad);
    gst_object_unref(encoder);
    g_object_set_data_full(G_OBJECT(bin), kClockKey, clock.release(), freeClock);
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
