// The engine window (contract in opengl_window.h).
//
// Creation keeps its fixed order of logged steps; on X11 the steps stand for:
// registering the class = starting SDL's video, the device context = the
// window's X connection, the pixel format = a GLX visual for the format, the
// rendering context = an OpenGL context from SDL. Full screen picks a mode
// from the list SDL reports (a 24-bit mode counts as 32) and applies it to the
// window; leaving full screen gives the desktop its own mode back.

#include "engine/render/opengl_window.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/config.h"
#include "engine/core/input.h"
#include "engine/core/message_manager.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/core/resolutions.h"

namespace {

// The constructor copies exactly kResolutionCount rows from the shared table into the object, so
// the two counts must agree or the copy would read or write past one of the arrays.
static_assert(kResolutionRowCount == COpenGLWindow::kResolutionCount, "one resolution table");

// The default text of a configuration entry, or fallback when it has none.
const char* DefaultOf(const CConfig* configuration, const char* name, const char* fallback) {
    // When GetEntry gives null, fallback is returned, so callers always get text to parse or copy.
    const SConfigCommand* entry = configuration->GetEntry(configuration->Find(name));
    return entry ? entry->defaultValue : fallback;
}

// The rectangle that holds every monitor of the watch.
SSysMonitor MonitorBounds(const SSysMonitorWatch& watch) {
    // With no monitors in the watch the result is a zero-sized rectangle at the origin.
    if (watch.count <= 0) return SSysMonitor{0, 0, 0, 0, true};
    // Seeded from the first monitor and widened by the rest. Example: (0,0,1920,1080) and
    // (1920,-200,1280,1024) give left 0, top -200, right 3200, bottom 1080, a 3200x1280 box at
    // (0,-200).
    int32_t left = watch.monitors[0].x, top = watch.monitors[0].y;
    int32_t right = left + watch.monitors[0].width, bottom = top + watch.monitors[0].height;
    for (int i = 1; i < watch.count; ++i) {
        const SSysMonitor& m = watch.monitors[i];
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    return SSysMonitor{left, top, right - left, bottom - top, true};
}

}  // namespace

COpenGLWindow::COpenGLWindow()
    : log(nullptr),
      memory(nullptr),
      timer(nullptr),
      configuration(nullptr),
      input(nullptr),
      gl(nullptr),
      parentWindow(0),
      showCursor(true),
      taskbarWindow(true),
      created(false),
      cursorHidden(false),
      gammaSaved(false),
      glStarted(false),
      swapIntervalSet(false),
      covered(false),
      neverShownReported(false),
      resolutionIndex(0),
      fullscreenWidth(0),
      fullscreenHeight(0),
      perMonitor(false),
      spanning(false),
      areaCount(0) {
    // The window and watch start cleared and the area and ramp arrays zeroed, so Destroy and the
    // destructor see a known state even before Create.
    Sys_WindowClear(&window);
    Sys_MonitorWatchClear(&monitorWatch);
    memset(areas, 0, sizeof(areas));
    memset(gammaRamp, 0, sizeof(gammaRamp));
    memset(savedGammaRamp, 0, sizeof(savedGammaRamp));
    // The child-mode row's size is overwritten at run time from the parent window, which is why
    // the rows are copied into the object instead of read from the shared table.
    for (int i = 0; i < kResolutionCount; ++i) {
        CopyText(resolutions[i].name, kResolutionRows[i].name);
        resolutions[i].width = kResolutionRows[i].width;
        resolutions[i].height = kResolutionRows[i].height;
    }
}

COpenGLWindow::~COpenGLWindow() {
    // Normally Destroy ran already. If not, the managers may be gone by now:
    // release the window system's resources without logging or touching gl.
    if (!created) return;
    if (cursorHidden) Sys_ShowCursor(true);
    // The context goes before the window it draws into, and video stops only after the window is
    // gone.
    Sys_WindowDestroyContext(&window);
    Sys_WindowDestroy(&window);
    Sys_WindowStopVideo(&window);
    Sys_MonitorWatchClose(&monitorWatch);
}

SSysPixelFormat COpenGLWindow::PixelFormat() const {
    SSysPixelFormat format;
    // Any v_bpp other than 16 asks for 32-bit colour; depth 24, stencil 8 and double buffering are
    // fixed.
    format.colorBits = configuration->GetValues()->v_bpp == 16 ? 16 : 32;
    format.depthBits = 24;
    format.stencilBits = 8;
    format.doubleBuffer = true;
    return format;
}

void COpenGLWindow::Create(CMessageManager* log_, CMemoryManager* memoryManager, CTimer* timer_,
                           CConfig* configuration_, CInput* input_, COpenGLSubsystem* gl_,
                           SysWindowId parentWindow_, const char* title, bool showCursor_,
                           bool taskbarWindow_) {
    // Attach stores log, configuration and input first, since every step below logs or reads
    // values.
    Attach(log_, configuration_, input_);
    memory = memoryManager;
    timer = timer_;
    gl = gl_;
    parentWindow = parentWindow_;
    showCursor = showCursor_;
    taskbarWindow = taskbarWindow_;
    // created is set before any step can fail, so Destroy and the destructor still release a
    // partly made window.
    created = true;
    SEngineValues* values = configuration->GetValues();

    log->Message(" ");
    log->Message("OpenGL window creation:");
    // The row is picked before any window exists; in child mode it is sized from the parent
    // instead.
    ResolveResolution();
    const SResolution& row = resolutions[resolutionIndex];

    log->Message("...Registering the window class...");
    if (!Sys_WindowStartVideo(&window)) log->Fatal("Failed to register the window class");
    // stepCheck, when set, is called with stepCheckOwner between steps: here after video starts,
    // and again once the window exists.
    if (stepCheck) stepCheck(stepCheckOwner);
    if (!showCursor) {
        Sys_ShowCursor(false);
        cursorHidden = true;
    }
    // The same format is handed to the window system now and checked again by Sys_WindowHasVisual
    // below.
    SSysPixelFormat format = PixelFormat();
    Sys_WindowSetPixelFormat(format);
    // The watch is opened before the branch because SpansMonitors reads its monitor count; without
    // perMonitor it is never opened.
    if (perMonitor) Sys_MonitorWatchOpen(&monitorWatch);

    // Child mode makes a window inside parentWindow at the size ResolveResolution read from the
    // parent.
    if (IsChildMode()) {
        if (!Sys_WindowCreateChild(&window, parentWindow, row.width, row.height, format, title))
            log->Fatal("Failed to create window");
    } else if (SpansMonitors()) {
        // One window over every monitor, made at that size from the start.
        log->Message("...Changing video settings...");
        SSysMonitor box = MonitorBounds(monitorWatch);
        if (!Sys_WindowCreateTop(&window, title, box.width, box.height, SysWindowStyle::Popup, !taskbarWindow, true))
            log->Fatal("Failed to create window");
        CoverMonitors();
    } else {
        log->Message("...Changing video settings...");
        SysWindowStyle style = values->v_fullscreen ? SysWindowStyle::Popup : SysWindowStyle::Overlapped;
        if (!Sys_WindowCreateTop(&window, title, row.width, row.height, style, !taskbarWindow, true))
            log->Fatal("Failed to create window");
        // A failed switch clears v_fullscreen in the configuration itself and turns the popup back
        // into an ordinary window at the row's size, so creation still goes on.
        if (values->v_fullscreen && !SwitchToFullscreen()) {
            log->Error("The requested fullscreen mode is not supported! Use windowed mode");
            values->v_fullscreen = false;
            Sys_WindowRestyle(&window, SysWindowStyle::Overlapped, row.width, row.height);
        }
    }

    if (stepCheck) stepCheck(stepCheckOwner);
    log->Message("...Creating a OpenGL device context...");
    // These checks run in the logged order; each failure is Fatal with its own message.
    if (!Sys_WindowHasDeviceContext(&window)) log->Fatal("Failed to create a OpenGL device context");
    log->Message("...Searching a suitable pixel format...");
    if (!Sys_WindowHasVisual(&window, format)) log->Fatal("Failed to search a suitable pixel format");
    log->Message("...Setup the pixel format...");
    if (!Sys_WindowIsOpenGL(&window)) log->Fatal("Failed to setup the pixel format");
    log->Message("...Creating a OpenGL rendering context...");
    if (!Sys_WindowCreateContext(&window)) log->Fatal("Failed to create a OpenGL rendering context");
    log->Message("...Activating the OpenGL rendering context...");
    if (!Sys_WindowMakeCurrent(&window)) log->Fatal("Failed to activation the OpenGL rendering context");

    // glStarted is set before Initialize, so Destroy calls Shutdown even when Initialize stops
    // partway; SetWindow hands the window over before the subsystem starts.
    glStarted = true;
    gl->SetWindow(&window);
    gl->Initialize(log, memory, configuration);

    Sys_WindowShow(&window, !IsChildMode());
    // A window manager may have placed the window on mapping it.
    if (spanning) CoverMonitors();
    // Areas need the window's final place on the root, so they are computed after showing and
    // re-covering.
    UpdateAreas();
    // A child window leaves the display's ramp alone, so it keeps no copy.
    if (!IsChildMode()) gammaSaved = Sys_WindowGetGamma(&window, savedGammaRamp);
    // The display's ramp was saved just above, before ApplyDisplaySettings replaces it with the
    // brightness ramp; the reverse order would save the engine's own ramp, and Destroy could not
    // give the desktop its own back.
    ApplyDisplaySettings();
}

void COpenGLWindow::Attach(CMessageManager* log_, CConfig* configuration_, CInput* input_) {
    log = log_;
    configuration = configuration_;
    input = input_;
}

void COpenGLWindow::Destroy() {
    // Without a Create there is nothing to release, and log may still be null.
    if (!created) return;
    log->Message(" ");
    log->Message("OpenGL window destroying:");
    // The subsystem shuts down while its context still exists, and the saved ramp goes back before
    // the window it is set through is destroyed.
    if (glStarted && gl) gl->Shutdown();
    glStarted = false;
    if (gammaSaved) Sys_WindowSetGamma(&window, savedGammaRamp);
    gammaSaved = false;
    if (cursorHidden) Sys_ShowCursor(true);
    cursorHidden = false;

    log->Message("...Releasing rendering context...");
    Sys_WindowDestroyContext(&window);
    log->Message("...Releasing device context...");
    log->Message("...Releasing window...");
    Sys_WindowDestroy(&window);
    log->Message("...Unregistering class...");
    Sys_WindowStopVideo(&window);
    // The desktop's own mode came back when the full-screen window went.
    if (!IsChildMode()) log->Message("...Restoring video mode...");

    // Everything Create set up is cleared so Create can run again on this object;
    // neverShownReported is kept, so its warning appears once per object.
    Sys_WindowClear(&window);
    Sys_MonitorWatchClose(&monitorWatch);
    spanning = false;
    areaCount = 0;
    swapIntervalSet = false;
    covered = false;
    created = false;
}

void COpenGLWindow::ResolveResolution() {
    // The child-mode row is sized from the parent window and is never matched by name.
    if (IsChildMode()) {
        resolutionIndex = kChildModeRow;
        int width = 0, height = 0;
        Sys_WindowGetParentSize(&window, parentWindow, &width, &height);
        resolutions[kChildModeRow].width = width;
        resolutions[kChildModeRow].height = height;
        return;
    }
    SEngineValues* values = configuration->GetValues();
    // Two passes: the configured name, then the default. A default that names
    // no row either falls back to 800x600 instead of asking again forever.
    for (int pass = 0; pass < 2; ++pass) {
        // An invalid bpp is replaced by the configured default, and by 32 when even that is not 16
        // or 32.
        if (values->v_bpp != 16 && values->v_bpp != 32)
            values->v_bpp = ConfigParseInteger(DefaultOf(configuration, "v_bpp", "32"));
        if (values->v_bpp != 16 && values->v_bpp != 32) values->v_bpp = 32;
        // Only the named rows below kChildModeRow are compared, ignoring case.
        for (int i = 0; i < kChildModeRow; ++i) {
            if (SameTextNoCase(values->v_resolutin, resolutions[i].name)) {
                resolutionIndex = i;
                return;
            }
        }
        log->Message("Resolution %s is incorrect. Setting default...", values->v_resolutin);
        CopyText(values->v_resolutin, DefaultOf(configuration, "v_resolutin", "800x600"));
    }
    // Reached only when the default also named no row: the configuration gets that row's name, so
    // the stored value matches the row used.
    CopyText(values->v_resolutin, resolutions[kDefaultResolutionRow].name);
    resolutionIndex = kDefaultResolutionRow;
}

int COpenGLWindow::FindBestDisplayMode(const SSysDisplayMode* modes, int count, int bpp, int width,
                                       int height, int frequency) {
    // Keeps the last mode that is at least width x height, no larger in either dimension than the
    // best so far and not above frequency; bpp 0 accepts any depth. Equal sizes replace each
    // other, so the later listed wins. Example: 1024x768@60, 800x600@75, 800x600@60 asked for
    // 800x600 at 60 give index 2, the 75 Hz mode being skipped. Returns -1 when nothing fits.
    int best = -1;
    // Since the bounds start at 10000, a mode wider or taller than that is never taken.
    int bestWidth = 10000, bestHeight = 10000;
    for (int i = 0; i < count; ++i) {
        const SSysDisplayMode& mode = modes[i];
        if (bpp != 0 && mode.bpp != bpp) continue;
        if (mode.width < width || mode.height < height) continue;
        if (mode.width > bestWidth || mode.height > bestHeight) continue;
        if (mode.frequency > frequency) continue;
        best = i;
        bestWidth = mode.width;
        bestHeight = mode.height;
    }
    return best;
}

bool COpenGLWindow::ChooseFullscreenMode(const SSysDisplayMode* modes, int count, SSysDisplayMode* chosen) {
    SEngineValues* values = configuration->GetValues();
    // The frequency is clamped into 60..240 in the configuration itself, so a stored 30 becomes 60
    // and is used as such.
    if (values->v_frequency < 60) values->v_frequency = 60;
    if (values->v_frequency > 240) values->v_frequency = 240;
    const SResolution& row = resolutions[resolutionIndex];
    // X servers list no 16-bit modes: 16 bits is only the pixel format asked
    // of OpenGL, and any of the display's modes will do.
    const int bpp = values->v_bpp == 16 ? 0 : values->v_bpp;
    int best = FindBestDisplayMode(modes, count, bpp, row.width, row.height, values->v_frequency);
    // No mode large enough at this depth and rate means no switch; the caller falls back to a
    // window.
    if (best < 0) return false;
    *chosen = modes[best];
    return true;
}

bool COpenGLWindow::SwitchToFullscreen() {
    SSysDisplayMode modes[kMaxDisplayModes];
    // At most kMaxDisplayModes modes are read; any further ones the display lists are not
    // considered.
    int count = Sys_WindowGetDisplayModes(modes, kMaxDisplayModes);
    SSysDisplayMode chosen;
    if (!ChooseFullscreenMode(modes, count, &chosen)) return false;
    if (!Sys_WindowEnterFullscreen(&window, chosen)) {
        // The display listed the mode but refused it: full screen stays, in
        // the mode the display has now.
        SSysDisplayMode current;
        // If the current mode cannot be read or entered either, false sends the caller back to
        // windowed mode.
        if (!Sys_WindowGetCurrentMode(&current) || !Sys_WindowEnterFullscreen(&window, current)) return false;
        log->Warning("The display refused %dx%d at %d bits: full screen in its current mode %dx%d", chosen.width,
                     chosen.height, chosen.bpp, current.width, current.height);
        chosen = current;
    }
    log->Message("......Resolution: %s", resolutions[resolutionIndex].name);
    log->Message("......Bpp: %d", chosen.bpp);
    log->Message("......Frequency: %d", chosen.frequency);
    // The mode may be larger than the row: what counts is what the window got.
    Sys_WindowGetDrawableSize(&window, &fullscreenWidth, &fullscreenHeight);
    log->Message("......Window size: %dx%d", fullscreenWidth, fullscreenHeight);
    return true;
}

void COpenGLWindow::FillBrightnessRamp(float brightness, uint16_t ramp[3][256]) {
    // brightness runs 0..1, so the exponent runs from 1.1 down to 0.1 and a higher brightness
    // lifts the dark end; i/256 is raised to it and scaled to 16 bits. Example: brightness 0.6
    // gives exponent 0.5, and i = 64 gives 0.25^0.5 = 0.5, about 32767.
    double exponent = 1.0 - brightness + 0.1;
    for (int i = 0; i < 256; ++i) {
        double v = std::pow(i * 0.00390625, exponent) * 65535.0;
        // The clamps keep the cast to uint16_t in range; all three channels get the same entry.
        if (v < 0.0) v = 0.0;
        if (v > 65535.0) v = 65535.0;
        uint16_t entry = static_cast<uint16_t>(v);
        ramp[0][i] = ramp[1][i] = ramp[2][i] = entry;
    }
}

void COpenGLWindow::BuildBrightnessRamp() {
    SEngineValues* values = configuration->GetValues();
    // A NaN from the file compares false both ways: it becomes the darkest.
    if (!(values->v_brightness >= 0.0f)) values->v_brightness = 0.0f;
    // Values above 1 are stored back as 1, so the configuration shows what is applied.
    if (values->v_brightness > 1.0f) values->v_brightness = 1.0f;
    FillBrightnessRamp(values->v_brightness, gammaRamp);
}

void COpenGLWindow::ApplyDisplaySettings() {
    // A child window leaves the display's gamma alone.
    if (!IsChildMode()) {
        BuildBrightnessRamp();
        Sys_WindowSetGamma(&window, gammaRamp);
    }
    // Cleared first, so missing swap control or a refused interval leaves it false and
    // IsFramePaced reports no pacing.
    swapIntervalSet = false;
    if (gl->HasSwapControl()) swapIntervalSet = gl->SetSwapInterval(configuration->GetValues()->v_vsync ? 1 : 0);
}

void COpenGLWindow::ChangeVideoMode() {
    if (!created) return;
    SEngineValues* values = configuration->GetValues();
    log->Message("...Changing video settings...");
    // The revision moves before anything changes, so pixels kept from earlier frames count as
    // stale whatever the outcome.
    if (gl) gl->BumpSurfaceRevision();
    ResolveResolution();
    const SResolution& row = resolutions[resolutionIndex];
    if (IsChildMode()) {
        Sys_WindowRestyle(&window, SysWindowStyle::Child, row.width, row.height);
    } else if (SpansMonitors()) {
        // Leaving full screen first gives the desktop its mode back before the window is spread
        // over the monitors.
        Sys_WindowLeaveFullscreen(&window);
        CoverMonitors();
    } else {
        Sys_WindowLeaveFullscreen(&window);
        // A plain window or single-mode full screen no longer covers the monitors, so
        // GetResolution and UpdateAreas stop treating it as spanning.
        spanning = false;
        SysWindowStyle style = values->v_fullscreen ? SysWindowStyle::Popup : SysWindowStyle::Overlapped;
        Sys_WindowRestyle(&window, style, row.width, row.height);
        if (values->v_fullscreen && !SwitchToFullscreen()) {
            log->Error("The requested fullscreen mode is not supported! Use windowed mode");
            values->v_fullscreen = false;
            Sys_WindowRestyle(&window, SysWindowStyle::Overlapped, row.width, row.height);
        }
    }
    // Reshown after restyling, re-covered in case the window manager moved it, and the areas
    // recomputed from its new place.
    Sys_WindowShow(&window, !IsChildMode());
    if (spanning) CoverMonitors();
    UpdateAreas();
    ApplyDisplaySettings();
}

void COpenGLWindow::Frame() {
    if (!created) return;
    // IsIdle false means a video-mode change was requested; the trigger is cleared first so the
    // change runs once per request.
    if (!configuration->IsIdle("change_video_mode")) {
        configuration->ClearTrigger("change_video_mode");
        ChangeVideoMode();
    }
    // Only an opened watch is polled; a change re-covers a spanning window and recomputes the
    // areas.
    if (perMonitor && Sys_MonitorWatchPoll(&monitorWatch)) {
        log->Message("...Monitors changed: %d", monitorWatch.count);
        if (spanning) CoverMonitors();
        UpdateAreas();
    }
    // At most one OpenGL error is reported per frame.
    gl->CheckErrors();
}

void COpenGLWindow::SwapBuffers() {
    Sys_WindowSwap(&window);
}

void COpenGLWindow::Minimize() {
    // The cursor is shown while minimized whatever showCursor says; Restore hides it again only
    // when showCursor is false.
    Sys_ShowCursor(true);
    Sys_WindowMinimize(&window);
}

void COpenGLWindow::Restore() {
    if (!showCursor) Sys_ShowCursor(false);
    Sys_WindowRestore(&window);
}

SResolution COpenGLWindow::GetResolution() const {
    // In full screen or while spanning, the drawable size recorded at the switch replaces the
    // row's size; the name stays, and a size of 0 keeps the row's.
    SResolution row = resolutions[resolutionIndex];
    if ((Sys_WindowIsFullscreen(&window) || spanning) && fullscreenWidth > 0 && fullscreenHeight > 0) {
        row.width = fullscreenWidth;
        row.height = fullscreenHeight;
    }
    return row;
}

SysWindowId COpenGLWindow::GetWindowHandle() const {
    return Sys_WindowGetId(&window);
}

void COpenGLWindow::HandleEvent(const SSysWindowEvent& event) {
    switch (event.kind) {
        // Closing the window and losing the parent both ask the engine to exit through the
        // configuration trigger.
        case SysWindowEventKind::Close:
        case SysWindowEventKind::ParentDestroyed:
            configuration->Trigger("exit");
            break;
        case SysWindowEventKind::KeyDown:
            // Only the low byte of the code is recorded; key presses pass false, characters true.
            if (input) input->RecordKeyEvent(false, static_cast<uint8_t>(event.code & 0xFF));
            break;
        case SysWindowEventKind::Character:
            // Codes up to 31 are control characters and are not recorded as text.
            if (event.code > 31 && input) input->RecordKeyEvent(true, static_cast<uint8_t>(event.code & 0xFF));
            break;
        case SysWindowEventKind::ParentResized:
            // Only a child window follows its parent's size; the row changes in place, and the
            // surface revision moves before the areas are recomputed.
            if (IsChildMode()) {
                resolutions[kChildModeRow].width = event.width;
                resolutions[kChildModeRow].height = event.height;
                if (gl) gl->BumpSurfaceRevision();
                UpdateAreas();
            }
            break;
        case SysWindowEventKind::Covered:
            if (!covered) log->Message("Window covered: drawing rests until it shows again");
            // The covered message appears once per change from shown to covered; code 1 warns once
            // per object, since neverShownReported is never cleared.
            if (event.code == 1 && !neverShownReported) {
                log->Warning("The window has not been shown since it was made: a full-screen window or another "
                             "background on the same layer (sway's \"output * bg\" line starts one) may be on top of it");
                neverShownReported = true;
            }
            covered = true;
            break;
        case SysWindowEventKind::Uncovered:
            if (covered) log->Message("Window shows again: drawing resumes");
            covered = false;
            break;
        case SysWindowEventKind::Other:
            break;
    }
}

bool COpenGLWindow::PumpMessage() {
    SSysWindowEvent event;
    // Handles at most one event per call; false means the queue was empty, so callers loop until
    // it returns false.
    if (!Sys_WindowPollEvent(&window, &event)) return false;
    HandleEvent(event);
    return true;
}

void COpenGLWindow::WaitMessage(double seconds) {
    Sys_WindowWaitEvent(&window, seconds);
}

bool COpenGLWindow::IsFramePaced() const {
    // Frames count as paced only when vsync is asked for, the driver has swap control, the
    // interval was accepted and Sys_SwapIntervalPaces agrees.
    return created && configuration->GetValues()->v_vsync && gl->HasSwapControl() && swapIntervalSet &&
           Sys_SwapIntervalPaces();
}

// ---------------------------------------------------------------- monitors

bool COpenGLWindow::SpansMonitors() const {
    // Spanning needs per-monitor mode, a top-level full-screen window and more than one monitor;
    // with one monitor the ordinary full-screen switch is used.
    return perMonitor && !IsChildMode() && configuration->GetValues()->v_fullscreen && monitorWatch.count > 1;
}

void COpenGLWindow::CoverMonitors() {
    const SSysMonitor box = MonitorBounds(monitorWatch);
    Sys_WindowCoverRectangle(&window, box.x, box.y, box.width, box.height);
    // The drawable size is read back after covering rather than taken from the box; it is logged
    // only on the first cover, not on each re-cover.
    Sys_WindowGetDrawableSize(&window, &fullscreenWidth, &fullscreenHeight);
    if (!spanning) {
        log->Message("......Monitors: %d", monitorWatch.count);
        log->Message("......Window size: %dx%d", fullscreenWidth, fullscreenHeight);
    }
    spanning = true;
}

void COpenGLWindow::UpdateAreas() {
    const int32_t oldCount = areaCount;
    SScreenArea old[kMaxAreas];
    // The old areas are copied so the new split can be compared with them.
    memcpy(old, areas, sizeof(areas));
    areaCount = 0;
    int x = 0, y = 0, width = 0, height = 0;
    // Areas exist only for per-monitor child or spanning windows whose place on the root can be
    // read; otherwise areaCount stays 0 and GetArea gives the whole drawable.
    if (perMonitor && (IsChildMode() || spanning) && Sys_WindowGetRootRectangle(&window, &x, &y, &width, &height)) {
        // The drawable's size is the one the cameras work with.
        const SResolution size = GetResolution();
        areaCount = SplitByMonitors(monitorWatch.monitors, monitorWatch.count, x, y, size.width, size.height, areas,
                                    kMaxAreas);
    }
    // What was drawn for the old areas no longer fits the window.
    if (gl && (areaCount != oldCount || memcmp(old, areas, sizeof(SScreenArea) * size_t(areaCount)) != 0))
        gl->BumpSurfaceRevision();
}

int32_t COpenGLWindow::SplitByMonitors(const SSysMonitor* monitors, int count, int windowX, int windowY,
                                       int windowWidth, int windowHeight, SScreenArea* out, int capacity) {
    int32_t made = 0;
    for (int i = 0; i < count && made < capacity; ++i) {
        const SSysMonitor& m = monitors[i];
        // The monitor clipped to the window, in the window's coordinates (y down).
        const long long left = std::max<long long>(m.x, windowX) - windowX;
        const long long top = std::max<long long>(m.y, windowY) - windowY;
        const long long right = std::min<long long>((long long)m.x + m.width, (long long)windowX + windowWidth) - windowX;
        const long long bottom =
            std::min<long long>((long long)m.y + m.height, (long long)windowY + windowHeight) - windowY;
        if (right <= left || bottom <= top) continue;
        // y is flipped to count from the window's bottom edge. Example: a 3840x1080 window at
        // (0,0) over monitors (0,0,1920,1080) and (1920,0,1920,1080) gives areas (0,0,1920,1080)
        // and (1920,0,1920,1080).
        const SScreenArea area{int32_t(left), int32_t(windowHeight - bottom), int32_t(right - left),
                               int32_t(bottom - top)};
        // Monitors that clip to the same area, such as mirrored ones, are kept once.
        bool repeated = false;
        for (int32_t j = 0; j < made && !repeated; ++j)
            repeated = out[j].x == area.x && out[j].y == area.y && out[j].width == area.width &&
                       out[j].height == area.height;
        if (!repeated) out[made++] = area;
    }
    // Fewer than two distinct areas means no split: 0 is returned and the window is used whole.
    return made >= 2 ? made : 0;
}

SScreenArea COpenGLWindow::GetArea(int32_t i) const {
    // An index out of range, or no areas at all, gives the whole drawable with its origin at 0,0.
    if (areaCount > 0 && i >= 0 && i < areaCount) return areas[i];
    const SResolution size = GetResolution();
    return SScreenArea{0, 0, size.width, size.height};
}

int32_t COpenGLWindow::GetWidestArea() const {
    int32_t widest = 0;
    // Starts from area 0 and keeps the earlier of equal aspect ratios; with no areas it returns 0.
    // Example: 1920x1080 against 1280x1024 compares 1920*1024 = 1966080 with 1280*1080 = 1382400,
    // so the 1920x1080 area is the wider.
    for (int32_t i = 1; i < areaCount; ++i) {
        // a.width / a.height > b.width / b.height, without dividing.
        const SScreenArea& a = areas[i];
        const SScreenArea& b = areas[widest];
        if ((long long)a.width * b.height > (long long)b.width * a.height) widest = i;
    }
    return widest;
}
