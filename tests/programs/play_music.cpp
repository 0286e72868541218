// play_music: plays one music file through the engine's music player, looped,
// for a given time, so that a test can watch the process from outside.
//
//   play_music FOLDER NAME SECONDS
//
// FOLDER is the base folder and holds the pack files and the log
// ("PlayMusic.html"); NAME is opened as the engine opens music. Prints the
// decoder's kind and the furthest position reached; ends with 0 when the
// music played, 1 when it did not, 2 on a wrong command line.
#include <cstdio>
#include <cstdlib>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/media/music_player.h"
#include "engine/platform/sys_time.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: play_music FOLDER NAME SECONDS\n");
        return 2;
    }
    CMessageManager messages;
    CMemoryManager  memory;
    CFileManager    files;
    CMusicPlayer    player;
    messages.Init(argv[1], "PlayMusic");
    memory.Init(&messages);
    files.SetBaseFolder(argv[1]);
    files.Init(&messages, &memory, argv[1]);
    player.Init(&messages, &memory, &files);
    player.Load(argv[2]);
    player.SetLoop(true);
    player.Play();
    double furthest = 0.0;
    for (int frame = 0; frame < int(atof(argv[3]) * 100); ++frame) {
        player.Frame();
        if (player.GetPosition() > furthest) furthest = player.GetPosition();
        Sys_Sleep(0.01);
    }
    printf("%s %.3f\n", player.GetTypeName(), furthest);
    player.Shutdown();
    files.Shutdown();
    memory.Shutdown();
    messages.Shutdown();
    return furthest > 0.0 ? 0 : 1;
}
