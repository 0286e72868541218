#pragma once
// Movie files: AVI through libavformat, frames encoded by libavcodec.
//
// A movie is opened with the name of an encoder ("mjpeg", "ffv1", "huffyuv",
// "mpeg4", ...), a frame size and a nominal rate; every frame handed over is
// 32-bit blue, green, red, unused, bottom row first (the order a read-back of
// the frame buffer gives), converted by libswscale to the pixel format the
// encoder takes with the least loss (for Motion JPEG: full-range 4:2:0).
// Every frame is asked to be a key frame; lossy encoders run at a fixed
// quantiser. The encoder may use worker threads of its own; every call here
// runs on the caller's thread.
// Each frame reaches the file as it is written. Closing drains the encoder
// and writes the index and the final header, so a file closed after a failure
// plays up to its last frame; a file that is never closed (the program was
// killed) has neither, and readers find its frames only by scanning it. A
// file whose header could not be written is removed again.

#include <cstdint>

struct SSysMovieState;   // the library's objects

struct SSysMovie {
    SSysMovieState* state;   // null while no movie is open
    int32_t         width;
    int32_t         height;
};

// True when libavcodec has an encoder of this name.
bool Sys_MovieHasEncoder(const char* codecName);
// Creates the file at path (a disk path) and writes its header. False, with
// nothing left open and no file left behind, when the encoder is unknown or
// cannot be opened for this size or the file cannot be written.
bool Sys_MovieOpen(SSysMovie* movie, const char* path, const char* codecName, int32_t width, int32_t height,
                   int32_t framesPerSecond);
// Encodes one frame as sample number index (a time of index / rate).
// pixels: width * height 32-bit pixels as described above. False on failure,
// with what failed and why in reason (reasonSize bytes, always terminated).
bool Sys_MovieWriteFrame(SSysMovie* movie, const uint8_t* pixels, int64_t index, char* reason = nullptr,
                         int reasonSize = 0);
// Drains the encoder, writes the trailer and closes the file; nothing for a
// movie that is not open. False when the end could not be written, with the
// first failure in reason.
bool Sys_MovieClose(SSysMovie* movie, char* reason = nullptr, int reasonSize = 0);
