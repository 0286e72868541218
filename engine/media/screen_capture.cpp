/*
 * Handles screenshots and AVI recording once per frame. Frame clamps the format variable and turns
 * triggered screenshot commands into one pending request with a numbered file name. It then
 * handles the start and stop commands and, only when a screenshot is pending or a recording runs,
 * calls CaptureFrame. CaptureFrame reads the back buffer into a block that it reuses, and
 * SaveScreenshot writes the image from that block. The same pixels are appended to the movie that
 * StartRecording opened at the frame's size. Init must come before Frame, which does nothing
 * without a configuration.
 */
#include "engine/media/screen_capture.h"

#include "engine/render/opengl_api.h"

#include <cstdio>
#include <cstring>

#include "engine/core/config.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"
#include "engine/files/image.h"
#include "engine/files/texture_manager.h"
#include "engine/render/opengl_window.h"

#ifndef GL_BGRA
// Defined here only when the OpenGL headers lack it.
#define GL_BGRA 0x80E1
#endif

namespace {

constexpr const char* kCaptureFolder = "ScreenCaptures\\";
// File extensions by EScreenshotFormat.
constexpr const char* kScreenshotSuffixes[3] = {".igf", ".tga", ".jpg"};
// The screenshot commands in the order they are handled; the last one issued
// in a frame sets the format (-1: the format variable's).
struct SScreenshotCommand {
    const char* name;
    int32_t     format;
};
// Each triggered command overwrites the request, so the later entry wins: "sc_take_screenshot_igf"
// and "sc_take_screenshot_jpg" in one frame give a JPEG.
constexpr SScreenshotCommand kScreenshotCommands[4] = {
    {"sc_take_screenshot", -1},
    {"sc_take_screenshot_igf", kScreenshotIGF},
    {"sc_take_screenshot_tga", kScreenshotTGA},
    {"sc_take_screenshot_jpg", kScreenshotJPEG},
};

}  // namespace

CScreenCapture::CScreenCapture()
    : messages(nullptr),
      memory(nullptr),
      files(nullptr),
      config(nullptr),
      window(nullptr),
      textures(nullptr),
      screenshotRequested(false),
      screenshotFormat(kScreenshotTGA),
      captureFolder{},
      screenshotName{},
      recording(false),
      frameIndex(0),
      movieName{},
      movie{},
      framePixels(nullptr),
      frameWidth(0),
      frameHeight(0),
      blockWidth(0),
      blockHeight(0) {}

CScreenCapture::~CScreenCapture() {
    // An engine that never shut down still leaves a playable file.
    Sys_MovieClose(&movie);
}

void CScreenCapture::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager,
                          CConfig* configuration, COpenGLWindow* openglWindow, CTextureManager* textureManager,
                          const char* folder) {
    // Appends the separator, e.g. "Shots" becomes "Shots\\"; a null or empty folder gives the
    // default.
    if (folder && folder[0])
        snprintf(captureFolder, sizeof(captureFolder), "%s\\", folder);
    else
        CopyText(captureFolder, kCaptureFolder);
    messages = messageManager;
    memory = memoryManager;
    files = fileManager;
    config = configuration;
    window = openglWindow;
    textures = textureManager;
    // Forgets any request or recording state from before this Init.
    screenshotRequested = false;
    recording = false;
    frameIndex = 0;
}

void CScreenCapture::Shutdown() {
    StopRecording();
    if (framePixels && memory) memory->Free(framePixels);
    framePixels = nullptr;
    frameWidth = frameHeight = blockWidth = blockHeight = 0;
    screenshotRequested = false;
}

void CScreenCapture::ChooseFileName(const char* prefix, const char* suffix, char* out, int size) const {
    // Tries 0..999 in order and stops at the first name that does not exist: with picture000.tga
    // and picture001.tga present, out becomes picture002.tga. Without a file manager, 000 is taken
    // at once.
    for (int32_t number = 0; number <= kMaxFileNumber; ++number) {
        // An empty folder (before Init) falls back to the default.
        snprintf(out, size_t(size), "%s%s%03d%s", captureFolder[0] ? captureFolder : kCaptureFolder, prefix, number,
                 suffix);
        if (!files || !files->FileExists(out)) return;
    }
    // Every number is taken: the last one is used again.
}

void CScreenCapture::RequestScreenshot(int32_t format) {
    screenshotRequested = true;
    screenshotFormat = format;
}

void CScreenCapture::Frame() {
    if (!config) return;
    SEngineValues* values = config->GetValues();
    // 1. The format variable stays within the known formats.
    if (values->sc_take_screenshot_format < kScreenshotIGF) values->sc_take_screenshot_format = kScreenshotIGF;
    if (values->sc_take_screenshot_format > kScreenshotJPEG) values->sc_take_screenshot_format = kScreenshotJPEG;

    // 2. Screenshot commands.
    for (const SScreenshotCommand& command : kScreenshotCommands) {
        if (config->IsIdle(command.name)) continue;
        // Clearing the trigger makes each command fire once.
        config->ClearTrigger(command.name);
        RequestScreenshot(command.format < 0 ? values->sc_take_screenshot_format : command.format);
    }
    // The name is chosen before the read-back, so SaveScreenshot finds it filled in this frame.
    if (screenshotRequested)
        ChooseFileName("picture", kScreenshotSuffixes[screenshotFormat], screenshotName, kMaxText);

    // 3. Recording commands.
    if (!config->IsIdle("sc_start_movie_record")) {
        config->ClearTrigger("sc_start_movie_record");
        StartRecording();
    }
    // Start is handled before stop, so both in one frame open a movie and close it again.
    if (!config->IsIdle("sc_stop_movie_record")) {
        config->ClearTrigger("sc_stop_movie_record");
        StopRecording();
    }

    // 4. This frame's read-back, screenshot and movie frame.
    if (!screenshotRequested && !recording) return;
    // CaptureFrame has already saved any screenshot, so only a recording goes on past this point.
    if (!CaptureFrame() || !recording) return;
    char reason[kMaxText];
    // The movie keeps the size it was opened with. A resize stops the recording, e.g. "the window
    // is now 1920x1080, the movie 1280x720".
    if (frameWidth != movie.width || frameHeight != movie.height) {
        snprintf(reason, sizeof(reason), "the window is now %dx%d, the movie %dx%d", int(frameWidth),
                 int(frameHeight), int(movie.width), int(movie.height));
    } else if (Sys_MovieWriteFrame(&movie, framePixels, frameIndex, reason, kMaxText)) {
        ++frameIndex;
        return;
    }
    messages->Error("Failed to write to avi stream %s (%s)", movieName, reason);
    Sys_MovieClose(&movie);   // ends the file as far as it goes; the failure is told already
    StopRecording();
}

bool CScreenCapture::CaptureFrame() {
    SResolution size{};
    if (window && window->IsCreated()) size = window->GetResolution();
    // A missing or not yet created window leaves the size at zero, which ends up here.
    if (size.width <= 0 || size.height <= 0) {
        messages->Error("Failed to print image from screen");
        screenshotRequested = false;
        StopRecording();
        return false;
    }
    // Reallocates only when the window size changes: 800x600 takes 800*600*4 = 1,920,000 bytes.
    if (!framePixels || blockWidth != size.width || blockHeight != size.height) {
        if (framePixels) memory->Free(framePixels);
        framePixels = static_cast<uint8_t*>(memory->Allocate(size_t(size.width) * size_t(size.height) * 4));
        blockWidth = size.width;
        blockHeight = size.height;
    }
    // The finished frame, bottom row first, as blue, green, red and a spare byte.
    glReadBuffer(GL_BACK);
    // Reads the back buffer because Frame runs before the buffers are swapped.
    glReadPixels(0, 0, size.width, size.height, GL_BGRA, GL_UNSIGNED_BYTE, framePixels);
    frameWidth = size.width;
    frameHeight = size.height;
    if (screenshotRequested) SaveScreenshot();
    return true;
}

void CScreenCapture::SaveScreenshot() {
    // Cleared first, so one request writes one file.
    screenshotRequested = false;
    CImage image;
    image.Create(messages, memory, frameWidth, frameHeight, 32);
    memcpy(image.GetPixels(), framePixels, size_t(image.GetByteCount()));
    // Drops the spare byte, then swaps the blue-first order the read-back gave.
    image.Convert(24);
    image.SwapRedBlue();
    // Every format's writer finds the folder in place, the JPEG one included.
    files->CreateFolders(screenshotName);
    textures->SaveImage(screenshotName, &image);
}

void CScreenCapture::StartRecording() {
    if (!config) return;
    // A second start leaves the running recording untouched.
    if (recording) {
        messages->Error("AVI recording was already started");
        return;
    }
    ChooseFileName("movie", ".avi", movieName, kMaxText);
    messages->Message("AVI recording is starting...");
    recording = true;
    // Movie frames are numbered from 0 for each recording.
    frameIndex = 0;
    // A frame gives the movie its size.
    if (!CaptureFrame()) return;
    files->CreateFolders(movieName);
    char path[kMaxText];
    // The movie takes this frame's size, which Frame then demands of every later frame.
    if (!CFile::ResolvePath(movieName, path, kMaxText) ||
        !Sys_MovieOpen(&movie, path, config->GetValues()->sc_movie_codec, frameWidth, frameHeight,
                       kMovieFramesPerSecond)) {
        messages->Error("Failed to create avi stream");
        StopRecording();
    }
}

void CScreenCapture::StopRecording() {
    // Makes a second stop, or a stop without a recording, do nothing.
    if (!recording) return;
    recording = false;
    char reason[kMaxText];
    // A close failure is reported, but the finished message still follows.
    if (!Sys_MovieClose(&movie, reason, kMaxText))
        messages->Error("Failed to write to avi stream %s (%s)", movieName, reason);
    messages->Message("AVI record finished");
}
