#pragma once
// The one window the engine draws into, its OpenGL context, the display mode
// and the gamma ramp.
//
// Three modes. Child mode (a parent X window was given): a borderless child
// covers the parent and follows its size; the display mode and the gamma ramp
// are never touched. Full screen (v_fullscreen on): the display switches to
// the smallest mode at least as large as the resolution row, of depth v_bpp
// and frequency at most v_frequency (a refused switch is an Error and the run
// goes on windowed with v_fullscreen off; a v_bpp of 16 takes the display's
// modes of any depth). In full screen the engine's window size is the
// drawable's real size, logged as "......Window size: %dx%d". Windowed: an
// ordinary window whose client area is the resolution row.
//
// Create logs every step under "OpenGL window creation:" and reports a failed
// step with Fatal; it starts the OpenGL subsystem once the context is
// current. Destroy undoes exactly what Create did (safe after a Create that
// threw half way, or none) and reports nothing. The resolution table has ten
// fixed rows; row 9 is child mode's and takes the parent's size. The message
// pump turns close requests into "exit", the parent's destruction into
// "exit", and keys and characters into the input's key event; it logs when a
// child window becomes wholly covered and when it shows again.
//
// Several monitors. A window told to (SetPerMonitor, before Create: the
// wallpaper, the screensaver) follows the X screen's monitors. In child mode
// the window is split into one screen area per monitor that it overlaps; in
// full screen with more than one monitor, the window covers them all (no
// display mode is switched, each monitor keeps its own) and is split the same
// way. A window that overlaps one monitor only is drawn whole. Monitors that
// are added, removed or moved are picked up at the per-frame step, within
// kSysMonitorRequerySeconds; so are moves and resizes of the host window.

#include <cstdint>

#include "engine/base/types.h"
#include "engine/platform/sys_monitors.h"
#include "engine/platform/sys_window.h"

class CMessageManager;
class CMemoryManager;
class CTimer;
class CConfig;
class CInput;
class COpenGLSubsystem;

struct SResolution {
    char    name[kMaxText];   // as v_resolutin spells it
    int32_t width;
    int32_t height;
};

// A rectangle of the window drawn as one screen: pixels of the drawable,
// lower-left corner first (OpenGL's convention).
struct SScreenArea {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

class COpenGLWindow {
public:
    static constexpr int kMaxAreas = kSysMaxMonitors;
    static constexpr int kResolutionCount = 10;
    static constexpr int kChildModeRow = 9;
    static constexpr int kMaxDisplayModes = 1024;   // modes beyond this are not searched

    COpenGLWindow();
    ~COpenGLWindow();

    // Builds the window, the context and the OpenGL subsystem; a failure is
    // fatal. parentWindow is an X window id (0: a top-level window).
    void Create(CMessageManager* log, CMemoryManager* memoryManager, CTimer* timer,
                CConfig* configuration, CInput* input, COpenGLSubsystem* gl,
                SysWindowId parentWindow, const char* title, bool showCursor,
                bool taskbarWindow);
    // Releases everything, restores the gamma ramp and the display mode.
    void Destroy();
    // A check that Create runs between its slower steps (starting the video
    // system, creating the window): it may throw to end the start-up there.
    void SetStepCheck(void (*check)(void* owner), void* owner) {
        stepCheck = check;
        stepCheckOwner = owner;
    }
    // Sets the managers that the resolution, mode, ramp and event functions
    // below work with; Create does this as its first step.
    void Attach(CMessageManager* log, CConfig* configuration, CInput* input);

    // Per-frame step: a pending "change_video_mode", then the error check.
    void Frame();
    // Re-applies resolution, depth, frequency, full screen, brightness and
    // vertical sync to the existing window.
    void ChangeVideoMode();
    void SwapBuffers();
    // Around an outside dialog: show the cursor and minimize; then back.
    void Minimize();
    void Restore();

    // A copy of the resolution row in use; in full screen its width and
    // height are the size the window really got (read back from it), which
    // may exceed the row's when no display mode has exactly the row's size.
    SResolution   GetResolution() const;
    // X id of the window drawn into (0 before Create).
    SysWindowId GetWindowHandle() const;
    bool          IsChildMode() const { return parentWindow != 0; }
    // True while other windows cover the whole child window: nothing drawn
    // there can be seen, so the caller may rest instead of drawing frames.
    bool          IsCovered() const { return covered; }
    bool          IsCreated() const { return created; }

    // Message pump. PumpMessage handles one waiting event and returns true,
    // or returns false when none is waiting. WaitMessage blocks until an
    // event arrives or seconds have passed.
    bool PumpMessage();
    void WaitMessage(double seconds);
    // Acts on one event (what PumpMessage does with the event it removed).
    void HandleEvent(const SSysWindowEvent& event);
    // True when v_vsync is on, the swap-control extension exists and the
    // interval was set: the display paces the frames.
    bool IsFramePaced() const;

    // One garden per monitor (see above); set before Create.
    void    SetPerMonitor(bool on) { perMonitor = on; }
    // The screen areas: 1 (the whole window) unless the window is split.
    int32_t GetAreaCount() const { return areaCount > 0 ? areaCount : 1; }
    // Area i; the whole window for an index out of range.
    SScreenArea GetArea(int32_t i) const;
    // The area with the largest aspect (the first of equals).
    int32_t GetWidestArea() const;
    // Splits a window at (windowX, windowY) of the root window, windowWidth x
    // windowHeight, into one area per monitor that overlaps it, clipped to
    // the window, in the monitors' order; a monitor whose clipped rectangle
    // repeats an earlier one's is skipped. Returns the count, or 0 when fewer
    // than two areas remain (the window is then drawn whole).
    static int32_t SplitByMonitors(const SSysMonitor* monitors, int count, int windowX, int windowY,
                                   int windowWidth, int windowHeight, SScreenArea* out, int capacity);

    // Picks v_resolutin's row (row 9 with the parent's size in child mode);
    // v_bpp other than 16 or 32 and an unknown name are reset to defaults.
    void ResolveResolution();
    // Clamps v_frequency to 60..240 (written back) and searches the modes for
    // the current row; false when none fits. Logs nothing.
    bool ChooseFullscreenMode(const SSysDisplayMode* modes, int count, SSysDisplayMode* chosen);
    // Clamps v_brightness to 0..1 (written back) and fills gammaRamp from it.
    void BuildBrightnessRamp();

    // The mode search over a list: the index of the mode taken, or -1;
    // bpp 0 takes a mode of any depth.
    static int  FindBestDisplayMode(const SSysDisplayMode* modes, int count, int bpp,
                                    int width, int height, int frequency);
    // Ramp entry i = (i / 256) ^ (1.1 - brightness) * 65535, one table for all
    // three colours; brightness is used as given.
    static void FillBrightnessRamp(float brightness, uint16_t ramp[3][256]);

    // The ramp last built from v_brightness.
    uint16_t gammaRamp[3][256];
    // The ramp read at creation, written back at destruction.
    uint16_t savedGammaRamp[3][256];

private:
    bool SwitchToFullscreen();
    // Full screen over several monitors: covers their bounding rectangle.
    bool SpansMonitors() const;
    void CoverMonitors();
    void UpdateAreas();
    void ApplyDisplaySettings();
    void SelectStyle(SysWindowStyle* style);
    SSysPixelFormat PixelFormat() const;

    CMessageManager*  log;
    CMemoryManager*   memory;
    CTimer*           timer;
    CConfig*          configuration;
    CInput*           input;
    COpenGLSubsystem* gl;

    SysWindowId   parentWindow;
    bool          showCursor;
    bool          taskbarWindow;
    bool          created;           // Create got past its first step
    bool          cursorHidden;
    bool          gammaSaved;
    bool          glStarted;
    bool          swapIntervalSet;
    bool          covered;           // the child window is wholly covered
    bool          neverShownReported;   // the log said once that the window was never shown

    SSysWindow    window;
    int32_t       resolutionIndex;
    SResolution   resolutions[kResolutionCount];
    int32_t       fullscreenWidth;    // drawable size read back after entering full screen
    int32_t       fullscreenHeight;

    bool             perMonitor;
    bool             spanning;        // full screen over several monitors
    SSysMonitorWatch monitorWatch;
    int32_t          areaCount;       // 0: the window is drawn whole
    SScreenArea      areas[kMaxAreas];
    void           (*stepCheck)(void* owner) = nullptr;
    void*            stepCheckOwner = nullptr;
};
