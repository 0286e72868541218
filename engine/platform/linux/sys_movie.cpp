#include "engine/platform/sys_movie.h"

#include <unistd.h>

#include <cstdio>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "engine/platform/sys_library.h"

// ---------------------------------------------------------------------------
// The encoder libraries, loaded the first time a movie or an encoder is asked
// for: a run that never records never maps them (nor the many codec libraries
// they bring). Each is opened by the file name of the major version whose
// headers this was built with.

namespace {

#define LUMERIA_TEXT(x) #x
#define LUMERIA_NUMBER(x) LUMERIA_TEXT(x)

enum EMovieLibrary { kUtil, kScale, kCodec, kFormat, kMovieLibraryCount };

constexpr const char* kMovieLibraries[kMovieLibraryCount] = {
    "libavutil.so." LUMERIA_NUMBER(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." LUMERIA_NUMBER(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." LUMERIA_NUMBER(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." LUMERIA_NUMBER(LIBAVFORMAT_VERSION_MAJOR),
};
constexpr const char* kMovieFeature = "movie recording";

#define LUMERIA_MOVIE_FUNCTIONS(X) \
    X(kUtil, av_frame_alloc) \
    X(kUtil, av_frame_free) \
    X(kUtil, av_frame_get_buffer) \
    X(kUtil, av_frame_make_writable) \
    X(kUtil, av_log_set_level) \
    X(kUtil, av_strerror) \
    X(kScale, sws_freeContext) \
    X(kScale, sws_getContext) \
    X(kScale, sws_scale) \
    X(kCodec, av_packet_alloc) \
    X(kCodec, av_packet_free) \
    X(kCodec, av_packet_rescale_ts) \
    X(kCodec, av_packet_unref) \
    X(kCodec, avcodec_alloc_context3) \
    X(kCodec, avcodec_find_best_pix_fmt_of_list) \
    X(kCodec, avcodec_find_encoder_by_name) \
    X(kCodec, avcodec_free_context) \
    X(kCodec, avcodec_open2) \
    X(kCodec, avcodec_parameters_from_context) \
    X(kCodec, avcodec_receive_packet) \
    X(kCodec, avcodec_send_frame) \
    X(kFormat, av_interleaved_write_frame) \
    X(kFormat, av_write_trailer) \
    X(kFormat, avformat_alloc_output_context2) \
    X(kFormat, avformat_free_context) \
    X(kFormat, avformat_new_stream) \
    X(kFormat, avformat_write_header) \
    X(kFormat, avio_closep) \
    X(kFormat, avio_flush) \
    X(kFormat, avio_open)

struct SMovieLibraries {
#define LUMERIA_MOVIE_POINTER(library, name) decltype(&::name) name;
    LUMERIA_MOVIE_FUNCTIONS(LUMERIA_MOVIE_POINTER)
#undef LUMERIA_MOVIE_POINTER
};

SMovieLibraries av;

// True when every library opened and every function of the list was found; tried once.
bool LoadMovieLibraries() {
#define LUMERIA_MOVIE_ENTRY(library, name) {library, #name, reinterpret_cast<void**>(&av.name)},
    static const SSysLibraryFunction functions[] = {LUMERIA_MOVIE_FUNCTIONS(LUMERIA_MOVIE_ENTRY)};
#undef LUMERIA_MOVIE_ENTRY
    static const bool loaded =
        Sys_LibraryLoad(kMovieLibraries, kMovieLibraryCount, functions, int(std::size(functions)), kMovieFeature);
    return loaded;
}

}  // namespace

struct SSysMovieState {
    AVFormatContext* format;
    AVCodecContext*  codec;
    AVStream*        stream;
    SwsContext*      scale;
    AVFrame*         frame;
    AVPacket*        packet;
    bool             headerWritten;
};

namespace {

// Lossy encoders work at a fixed quantiser of this step (1 best, 31 worst)
// rather than at a bit rate: a screen recording wants sharp frames.
constexpr int kQuantiser = 2;
// Encoding is what a recording costs the frame; the encoder may spread it
// over this many worker threads of its own (frames still go in and come out
// on the caller's thread, in order).
constexpr int kEncoderThreads = 4;

void Release(SSysMovieState* s) {
    if (!s) return;
    if (s->format && s->format->pb) av.avio_closep(&s->format->pb);
    av.avformat_free_context(s->format);
    av.avcodec_free_context(&s->codec);
    av.sws_freeContext(s->scale);
    av.av_frame_free(&s->frame);
    av.av_packet_free(&s->packet);
    delete s;
}

// Puts "what: the library's text for code" into reason; false.
bool Fail(char* reason, int reasonSize, const char* what, int code) {
    if (!reason || reasonSize <= 0) return false;
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    if (code < 0 && av.av_strerror(code, text, sizeof(text)) < 0) snprintf(text, sizeof(text), "error %d", code);
    snprintf(reason, size_t(reasonSize), code < 0 ? "%s: %s" : "%s", what, text);
    return false;
}

// Sends frame (null: the end of the stream) and writes every packet that
// comes out. False with the reason filled on failure.
bool Encode(SSysMovieState* s, AVFrame* frame, char* reason, int reasonSize) {
    int rc = av.avcodec_send_frame(s->codec, frame);
    if (rc < 0) return Fail(reason, reasonSize, "encoding", rc);
    for (;;) {
        rc = av.avcodec_receive_packet(s->codec, s->packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return Fail(reason, reasonSize, "encoding", rc);
        av.av_packet_rescale_ts(s->packet, s->codec->time_base, s->stream->time_base);
        s->packet->stream_index = s->stream->index;
        rc = av.av_interleaved_write_frame(s->format, s->packet);
        av.av_packet_unref(s->packet);
        if (rc < 0) return Fail(reason, reasonSize, "writing", rc);
    }
}

}  // namespace

bool Sys_MovieHasEncoder(const char* codecName) {
    return codecName && codecName[0] && LoadMovieLibraries() && av.avcodec_find_encoder_by_name(codecName) != nullptr;
}

bool Sys_MovieOpen(SSysMovie* movie, const char* path, const char* codecName, int32_t width, int32_t height,
                   int32_t framesPerSecond) {
    movie->state = nullptr;
    movie->width = width;
    movie->height = height;
    if (!path || !codecName || width <= 0 || height <= 0 || framesPerSecond <= 0) return false;
    if (!LoadMovieLibraries()) return false;
    av.av_log_set_level(AV_LOG_ERROR);
    const AVCodec* encoder = av.avcodec_find_encoder_by_name(codecName);
    if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO) return false;

    SSysMovieState* s = new SSysMovieState{};
    if (av.avformat_alloc_output_context2(&s->format, nullptr, "avi", path) < 0 || !s->format) {
        Release(s);
        return false;
    }
    s->codec = av.avcodec_alloc_context3(encoder);
    s->frame = av.av_frame_alloc();
    s->packet = av.av_packet_alloc();
    if (!s->codec || !s->frame || !s->packet) {
        Release(s);
        return false;
    }
    // The format that loses least of the frame, except for Motion JPEG, where
    // full-range 4:2:0 (what its players expect) halves the encoder's work.
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    if (encoder->id == AV_CODEC_ID_MJPEG)
        pixelFormat = AV_PIX_FMT_YUVJ420P;
    else if (encoder->pix_fmts)
        pixelFormat = av.avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, AV_PIX_FMT_BGR0, 0, nullptr);
    AVCodecContext* c = s->codec;
    c->width = width;
    c->height = height;
    c->pix_fmt = pixelFormat;
    c->time_base = AVRational{1, framesPerSecond};
    c->framerate = AVRational{framesPerSecond, 1};
    c->gop_size = 1;   // every frame a key frame
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * kQuantiser;
    // The JPEG family takes full-range YUV.
    if (encoder->id == AV_CODEC_ID_MJPEG) c->color_range = AVCOL_RANGE_JPEG;
    c->thread_count = kEncoderThreads;
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (av.avcodec_open2(c, encoder, nullptr) < 0) {
        Release(s);
        return false;
    }
    s->stream = av.avformat_new_stream(s->format, nullptr);
    if (!s->stream || av.avcodec_parameters_from_context(s->stream->codecpar, c) < 0) {
        Release(s);
        return false;
    }
    s->stream->time_base = c->time_base;
    s->stream->avg_frame_rate = c->framerate;
    s->stream->r_frame_rate = c->framerate;

    s->frame->format = pixelFormat;
    s->frame->width = width;
    s->frame->height = height;
    s->frame->color_range = c->color_range;
    if (av.av_frame_get_buffer(s->frame, 0) < 0) {
        Release(s);
        return false;
    }
    s->scale = av.sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, pixelFormat, SWS_POINT, nullptr,
                              nullptr, nullptr);
    if (!s->scale) {
        Release(s);
        return false;
    }
    if (av.avio_open(&s->format->pb, path, AVIO_FLAG_WRITE) < 0) {
        Release(s);
        return false;
    }
    if (av.avformat_write_header(s->format, nullptr) < 0) {
        Release(s);
        unlink(path);
        return false;
    }
    s->headerWritten = true;
    movie->state = s;
    return true;
}

bool Sys_MovieWriteFrame(SSysMovie* movie, const uint8_t* pixels, int64_t index, char* reason, int reasonSize) {
    SSysMovieState* s = movie ? movie->state : nullptr;
    if (!s || !pixels) return Fail(reason, reasonSize, "no movie is open", 0);
    int rc = av.av_frame_make_writable(s->frame);
    if (rc < 0) return Fail(reason, reasonSize, "frame buffer", rc);
    // Bottom row first: start at the top row and step backwards.
    int            stride = movie->width * 4;
    const uint8_t* top = pixels + size_t(stride) * size_t(movie->height - 1);
    const uint8_t* planes[1] = {top};
    int            strides[1] = {-stride};
    if (av.sws_scale(s->scale, planes, strides, 0, movie->height, s->frame->data, s->frame->linesize) != movie->height)
        return Fail(reason, reasonSize, "pixel conversion failed", 0);
    s->frame->pts = index;
    s->frame->pict_type = AV_PICTURE_TYPE_I;
    s->frame->key_frame = 1;
    s->frame->quality = s->codec->global_quality;
    if (!Encode(s, s->frame, reason, reasonSize)) return false;
    // On disk at once: a run that is killed keeps every frame written before.
    av.avio_flush(s->format->pb);
    if (s->format->pb->error < 0) return Fail(reason, reasonSize, "writing", s->format->pb->error);
    return true;
}

bool Sys_MovieClose(SSysMovie* movie, char* reason, int reasonSize) {
    SSysMovieState* s = movie ? movie->state : nullptr;
    if (!s) return true;
    movie->state = nullptr;
    bool ok = Encode(s, nullptr, reason, reasonSize);
    int rc = 0;
    if (s->headerWritten && (rc = av.av_write_trailer(s->format)) < 0) ok = ok && Fail(reason, reasonSize, "writing", rc);
    if (s->format->pb && (rc = av.avio_closep(&s->format->pb)) < 0) ok = ok && Fail(reason, reasonSize, "writing", rc);
    Release(s);
    return ok;
}
