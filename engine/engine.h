#pragma once
// The Zephra Engine as one object.
//
// CEngine owns every manager by value and runs them in fixed orders: Init
// brings them up from an SEngineStartInfo, Frame runs one frame of each, and
// Shutdown takes them down in the reverse order (saving the configuration
// first and closing the log last). Shutdown is safe after an Init that a
// fatal error cut short: every manager's Shutdown does nothing for a part it
// never acquired. Members are declared in construction order; the managers of
// later subsystems take their places below as they are built.

#include <cstdint>

#include "engine/platform/sys_window_id.h"

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/base/types.h"
#include "engine/core/config.h"
#include "engine/core/timer.h"
#include "engine/core/frame_pacer.h"
#include "engine/files/file_manager.h"
#include "engine/core/input.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/render/opengl_window.h"
#include "engine/files/texture_manager.h"
#include "engine/render/octree.h"
#include "engine/scene/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/lens_flare_manager.h"
#include "engine/media/music_player.h"
#include "engine/media/screen_capture.h"
#include "engine/scene/model_manager.h"

struct SEngineStartInfo {
    const char*   appName;        // names the log, the configuration file and the title
    int32_t       version;        // version times 100
    const char*   logFolder;      // folder of the HTML log; null: beside the program
    const char*   configFolder;   // folder of the configuration file; null: bare name
    const char*   dataFolder;     // folder of the pack files; null: bare names
    uint8_t       showCursor;     // keep the mouse cursor visible
    uint8_t       taskbarWindow;  // ordinary application window rather than a tool window
    SysWindowId   parentWindow;   // window to draw into as a child; 0 for none
    uint8_t       perMonitor;     // one picture per monitor (COpenGLWindow::SetPerMonitor)
    const char*   captureFolder = nullptr;  // folder of screenshots and recordings; null: ScreenCaptures beside the program
    const char*   logName = nullptr;   // the log's name without ".html"; null: appName
};

class CEngine {
public:
    CEngine();
    ~CEngine();

    void Init(const SEngineStartInfo& info);
    void Frame();
    // The drawing steps of a frame (cameras, textures, models, lens flares,
    // renderer) into the back buffer, without input, capture, swap or clock.
    void DrawScene();
    void Shutdown();

    bool IsExitRequested() const;
    void RequestExit();
    // Called between the loading steps of a start-up (the engine's own and
    // its application's): when a request to end the program is waiting (a
    // termination signal), logs that the start-up ends there and throws
    // SStartAbandonedStruct, so that the run ends within one loading step of
    // the request instead of after the whole start-up.
    void CheckStartAbandoned();
    bool IsEngineStopped() const;
    const char* GetTitle();
    // "<name> <version / 100>.<version % 100, two digits>"; no name is the bare engine, version 0.41.
    static void FormatTitle(char* out, int size, const char* appName, int version);

    // The command line's "+name value" lines, handed to the configuration
    // (CConfig::SetCommandLines), which applies them after every load and reset.
    void SetOverrideLines(const char* const* lines, int count) { config.SetCommandLines(lines, count); }

    // Frame pacing when the display does not pace frames: seconds to wait
    // before the next frame is due under "t_max_fps" (0 when it may start
    // now). Frames keep a schedule (CFramePacer), so the cap is the rate
    // delivered, not a floor on each frame's length.
    double SecondsUntilNextFrame() const;
    int    GetFrameCount() const { return frameCount; }
    // After Shutdown, when "t_max_frames" ended the run: one line with the
    // frame count, the wall time and the frame-time statistics; else empty.
    const char* GetRunStatistics() const { return runStatistics; }

    CMessageManager* GetMessages() { return &messages; }
    CMemoryManager*  GetMemory() { return &memory; }
    CFileManager*    GetFiles() { return &files; }
    CTimer*          GetTimer() { return &timer; }
    CConfig*         GetConfig() { return &config; }
    CInput*          GetInput() { return &input; }
    COpenGLWindow*    GetWindow() { return &window; }
    COpenGLSubsystem* GetOpenGL() { return &gl; }
    CTextureManager*  GetTextures() { return &textures; }
    COctreeBuilder*   GetOctreeBuilder() { return &octreeBuilder; }
    CCameraManager*   GetCameras() { return &cameras; }
    CScreenCapture*   GetCapture() { return &capture; }
    CMusicPlayer*     GetMusicPlayer() { return &music; }
    CModelManager*    GetModels() { return &models; }
    CRenderer*        GetRenderer() { return &renderer; }
    CLensFlareManager* GetLensFlares() { return &lensFlares; }

private:
    void SeedRandomGenerator();

    // 1. the copy of the start record
    SEngineStartInfo startInfo;
    // 2. message manager and HTML log
    CMessageManager  messages;
    // 3. memory manager
    CMemoryManager   memory;
    // 4. file manager
    CFileManager     files;
    // 5. OpenGL window and display modes
    COpenGLWindow    window;
    // 6. OpenGL subsystem (its Init and Shutdown are run by the window)
    COpenGLSubsystem gl;
    // 7. configuration variables and commands
    CConfig          config;
    // 8. timer
    CTimer           timer;
    // 9. input devices
    CInput           input;
    // 10. texture manager
    CTextureManager  textures;
    // 11. renderer
    CRenderer        renderer;
    // 12. model octree builder
    COctreeBuilder   octreeBuilder;
    // 13. camera manager
    CCameraManager   cameras;
    // 14. model manager
    CModelManager    models;
    // 15. lens flare manager
    CLensFlareManager lensFlares;
    // 16. screenshots and AVI recording
    CScreenCapture   capture;
    // 17. music player
    CMusicPlayer     music;

    char          title[kMaxText];
    int32_t       frameCount;
    int64_t       lastFrameStart;   // nanoseconds, for the frame-time statistics
    CFramePacer   pacer;            // when the next frame is due under "t_max_fps"
    // Frame-time statistics of a run bounded by "t_max_frames".
    int64_t       runStart;         // nanoseconds at the end of Init
    float*        frameTimes;       // milliseconds per frame, t_max_frames of them
    int32_t       frameTimeCapacity;
    int64_t       lastFrameEnd;
    bool          endedByFrameLimit;
    char          runStatistics[kMaxText];
    void          FinishRunStatistics();
};
