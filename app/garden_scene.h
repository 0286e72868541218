#pragma once
// The garden scene: the screensaver's content on top of the engine.
//
// CGardenScene is owned by the entry point, constructed before the engine is
// initialised, initialised after it, stepped once after every engine frame
// and shut down before the engine. Init registers the scene's four "g_"
// configuration variables (their values live here) and loads the
// configuration file again so that saved settings replace the defaults; then
// it makes the scene's fixed camera current, loads the sky with the sun's
// flare, the flock of 24 butterflies and the ground, in that order (the model
// manager hands out the lowest free slots, so the models sit in consecutive
// slots sky_1, sky_0, the butterflies, floor, grass, and the opaque pass draws
// the sky first), and starts the music.
//
// Each frame does nothing while the engine is stopped; otherwise it flies the
// butterflies in array order, turns the inner sky by the scaled frame time and
// ends with the exit-on-input test, armed only in the full screensaver
// (screensaver flag set, preview flag clear) that ends itself (not when a
// host such as XScreenSaver's daemon ends the run), which asks the engine to exit
// when the input chosen by "g_screensaver_exist_on" is seen. Shutdown releases
// the ground, the sky, the flock and the camera, in that order. The scene
// reports nothing itself: missing data is the loaders' to report, and the
// cube, the empty flare and silence stand in.

#include <cstdint>

#include "app/butterfly.h"
#include "app/garden_parts.h"
#include "app/scene_camera.h"
#include "engine/base/types.h"

class CConfig;
class CEngine;

class CGardenScene {
public:
    static constexpr int kFlockSize = 24;

    CGardenScene();

    // Registers the scene's variables and reloads the configuration.
    void Init(CEngine* engine, bool screensaver, bool preview);
    // One scene step; called after every engine frame. The first one starts
    // the music (StartPendingMusic).
    void Frame();
    // Releases what Init acquired; safe after an Init that threw or never ran.
    void Shutdown();
    // Adds the scene's four "g_" variables to config, kept in this object.
    void AddVariables(CConfig* config);
    // Requests the engine's exit when the chosen user input is seen (armed
    // only in the full screensaver).
    void TestExit();
    // Opens and loops the bundled soundtrack or the user's file; nothing when
    // muted or in the preview.
    void StartMusic();
    // Starts the music once, after the first frame: opening and decoding it
    // stays off the path to the first picture. Also called while the window
    // is covered, so that the music starts even when no frame is drawn.
    void StartPendingMusic();

    CEngine* engine;
    bool     g_mute;                                   // no music at all
    bool     g_play_original_soundtrack;               // the bundled soundtrack, else the user's file
    char     g_user_soundtrack_path[kMaxText];         // the user's music file
    int32_t  g_screensaver_exist_on;                   // exit condition, see app/exit_on_input.h
    CSceneCamera camera;                               // the one fixed camera, current while the scene runs
    CGardenGround ground;                              // floor and grass
    CGardenSky   sky;                                  // two sky layers and the sun's flare
    CButterfly   flock[kFlockSize];                    // always stepped in array order
    bool     screensaver;                              // running as the full-screen screensaver
    bool     preview;                                  // running inside the preview window
    bool     hostEndsRun;                              // a host ends the run (set before Init): no exit test
    bool     musicPending;                             // Init ran, the music has not been started yet
};
