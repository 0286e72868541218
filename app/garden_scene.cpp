// The garden scene; see garden_scene.h for its contract.
#include "app/garden_scene.h"

#include "app/exit_on_input.h"
#include "engine/core/config.h"
#include "engine/engine.h"
#include "engine/media/music_player.h"
#include "engine/scene/camera.h"

namespace {

// The bundled soundtrack, from the packs or the program's folder.
constexpr const char* kSoundtrack = "Data\\Music\\soundtrack.mp3";

}  // namespace

CGardenScene::CGardenScene()
    : engine(nullptr),
      g_mute(false),
      g_play_original_soundtrack(false),
      g_user_soundtrack_path{},
      g_screensaver_exist_on(0),
      screensaver(false),
      preview(false),
      hostEndsRun(false),
      musicPending(false) {}

void CGardenScene::Init(CEngine* engineObject, bool screensaverFlag, bool previewFlag) {
    // 1. The engine and the run flags.
    engine = engineObject;
    screensaver = screensaverFlag;
    preview = previewFlag;

    // 2. The scene's settings, then the configuration file again so that the
    // saved values replace the defaults (the command line's lines follow the
    // load). The scene adds the last entries: from now on the file may be saved.
    CConfig* config = engine->GetConfig();
    AddVariables(config);
    config->Load();
    config->FinishRegistration();
    // A request to end the program ends the loading between its steps.
    engine->CheckStartAbandoned();

    // 3. The fixed camera, a little above the meadow, looking along +Y and
    // about 18 degrees down.
    camera.Create(engine);
    camera.Select();
    CCamera* view = camera.Get();
    view->SetPosition(CVector3(-1.84f, 12.3f, 35.87f));
    view->SetPitch(1.26f);
    view->SetHeading(0.04f);
    view->SetFieldOfView(90.0f);
    // The sky and the floor are made to fill a 16:9 picture (and every
    // narrower one); a wider window sees the 16:9 breadth, cropped above and
    // below, instead of black beyond the sky's edges.
    view->SetWidestAspect(16.0f / 9.0f);
    // A window narrower than 4:3 (a portrait monitor, a tall pane) keeps the
    // 4:3 picture's height of view and loses its sides, so that it shows sky
    // above meadow at a landscape screen's scale.
    view->SetNarrowestAspect(4.0f / 3.0f);
    // The picture is composed for the height of the 4:3 opening: a wider
    // window sees more of the valley at the sides, not a taller and more
    // wide-angled picture whose meadow bulges like the top of a ball.
    view->SetSteadyAspect(4.0f / 3.0f);

    // 4. The sky and the sun.
    sky.Init(engine);
    engine->CheckStartAbandoned();
    // 5. The flock.
    for (CButterfly& butterfly : flock) {
        butterfly.Init(engine);
        engine->CheckStartAbandoned();
    }
    // 6. The ground.
    ground.Init(engine);
    engine->CheckStartAbandoned();

    // 7. Music, looped; none at all when muted or in the preview. It starts
    // after the first frame.
    musicPending = true;
}

void CGardenScene::StartPendingMusic() {
    if (!musicPending || !engine) return;
    musicPending = false;
    // A run that ends with its first frame has no time to play anything.
    if (engine->IsExitRequested()) return;
    StartMusic();
}

void CGardenScene::StartMusic() {
    if (g_mute || preview) return;
    CMusicPlayer* music = engine->GetMusicPlayer();
    // An empty path is still asked for: the player reports it and stays silent.
    music->Load(g_play_original_soundtrack ? kSoundtrack : g_user_soundtrack_path);
    music->SetLoop(true);
    music->Play();
}

void CGardenScene::AddVariables(CConfig* config) {
    // No music.
    config->Add("g_mute", kConfigFlag, false, true, &g_mute, "0");
    // The garden's own soundtrack rather than the user's file.
    config->Add("g_play_original_soundtrack", kConfigFlag, false, true, &g_play_original_soundtrack, "1");
    // The user's music file.
    config->Add("g_user_soundtrack_path", kConfigText, false, true, g_user_soundtrack_path, "");
    // What ends the screensaver: 0 mouse movement, 1 mouse click, 2 Escape, 3 any key or mouse button.
    // The name ("exist", not "exit") is kept on purpose: stored configuration files use it.
    config->Add("g_screensaver_exist_on", kConfigInteger, false, true, &g_screensaver_exist_on, "3");
}

void CGardenScene::Frame() {
    if (!engine) return;
    StartPendingMusic();
    // 1. A stopped engine stops the scene.
    if (engine->IsEngineStopped()) return;
    // 2. The flock flies.
    for (CButterfly& butterfly : flock) butterfly.Frame();
    // 3. The inner sky turns.
    sky.Frame();
    // 4. Exit on user input.
    TestExit();
}

void CGardenScene::TestExit() {
    // A host that ends the run itself (XScreenSaver's daemon ends it on input
    // and shows its unlock dialog over the garden) must find it still running.
    if (preview || !screensaver || hostEndsRun) return;
    if (IsExitInput(*engine->GetInput(), g_screensaver_exist_on)) engine->RequestExit();
}

void CGardenScene::Shutdown() {
    // 1-3. The ground, the sky with the sun, the flock.
    ground.Shutdown();
    sky.Shutdown();
    for (CButterfly& butterfly : flock) butterfly.Shutdown();
    // 4. The camera (camera 0 is current again).
    camera.Release();
    // The variables stay registered with the configuration, which the
    // engine saves and releases itself.
    engine = nullptr;
    musicPending = false;
}
