#pragma once
// Screenshots and movies of the engine window.
//
// CScreenCapture runs once per engine frame, after the frame is drawn and
// before the buffers are swapped. It answers the "sc_" commands: the three
// screenshot formats (ZPIGF, TGA, JPEG, or the one "sc_take_screenshot_format"
// names, clamped to 0..2 every frame) and the start and stop of a recording.
// A frame is read back from the back buffer at the window's size, bottom row
// first, as 32-bit blue, green, red, unused; a screenshot is saved from it by
// the texture manager's image writers, and while recording the same frame is
// appended to an AVI movie encoded by "sc_movie_codec" at a nominal 33 frames
// per second, whatever the real frame rate.
//
// Files go to "ScreenCaptures\\" (created when missing) under numbered names
// ("picture000.tga", "movie000.avi"): the first number of 0..999 free for that
// name and extension, 999 again when all are taken.
//
// Reports (Errors unless noted; none stops the engine): "Failed to print image
// from screen" (the read-back failed; recording stops), "Failed to create avi
// stream" (the movie could not be opened, also for an unknown encoder),
// "Failed to write to avi stream" (recording stops), "AVI recording was
// already started"; messages "AVI recording is starting..." and "AVI record
// finished". A recording stopped for any reason, engine shut-down included,
// closes its file properly.

#include <cstdint>

#include "engine/base/types.h"
#include "engine/platform/sys_movie.h"

class CMessageManager;
class CMemoryManager;
class CFileManager;
class CConfig;
class COpenGLWindow;
class CTextureManager;

enum EScreenshotFormat : int32_t {
    kScreenshotIGF = 0,
    kScreenshotTGA = 1,
    kScreenshotJPEG = 2,
};

class CScreenCapture {
public:
    static constexpr int32_t kMovieFramesPerSecond = 33;   // the movie's nominal rate
    static constexpr int32_t kMaxFileNumber = 999;

    CScreenCapture();
    ~CScreenCapture();
    CScreenCapture(const CScreenCapture&) = delete;
    CScreenCapture& operator=(const CScreenCapture&) = delete;

    void Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager,
              CConfig* configuration, COpenGLWindow* openglWindow, CTextureManager* textureManager,
              const char* folder = nullptr);
    // Stops a recording and releases the frame block; safe without Init.
    void Shutdown();
    // The frame's commands, read-back, screenshot and movie frame.
    void Frame();

    void StartRecording();
    // Closes the movie; nothing when not recording.
    void StopRecording();

    // Fills out with "<folder><prefix><first free number><suffix>", e.g.
    // ("ScreenCaptures\\", "picture", ".tga") gives "ScreenCaptures\\picture000.tga".
    // The folder is the one given to Init (an absolute path, or a name under
    // the program's folder), "ScreenCaptures" without one.
    void ChooseFileName(const char* prefix, const char* suffix, char* out, int size) const;

    bool        IsRecording() const { return recording; }
    int32_t     GetFrameIndex() const { return frameIndex; }
    const char* GetMovieName() const { return movieName; }
    // The last frame read back: 32-bit pixels, bottom row first (null before one).
    const uint8_t* GetFramePixels() const { return framePixels; }
    int32_t     GetFrameWidth() const { return frameWidth; }
    int32_t     GetFrameHeight() const { return frameHeight; }

private:
    // Reads the frame back (and saves a requested screenshot); false after
    // reporting "Failed to print image from screen" and stopping a recording.
    bool CaptureFrame();
    void SaveScreenshot();
    void RequestScreenshot(int32_t format);

    CMessageManager* messages;
    CMemoryManager*  memory;
    CFileManager*    files;
    CConfig*         config;
    COpenGLWindow*   window;
    CTextureManager* textures;

    bool      screenshotRequested;
    int32_t   screenshotFormat;          // EScreenshotFormat
    char      captureFolder[kMaxText];   // with its trailing separator
    char      screenshotName[kMaxText];
    bool      recording;
    int32_t   frameIndex;
    char      movieName[kMaxText];
    SSysMovie movie;

    // The captured frame; the block is kept while the window's size stays.
    uint8_t*  framePixels;
    int32_t   frameWidth;
    int32_t   frameHeight;
    int32_t   blockWidth;
    int32_t   blockHeight;
};
