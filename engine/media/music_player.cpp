/*
 * Plays one music file at a time through the platform mixer, and opens the audio device only when
 * the first Load needs it. Init must come first: Load returns false without the file manager, and
 * OpenAudio does nothing without the message manager. Load releases any current music, locates the
 * file and opens it in the mixer; Play starts it and sets playing. Frame then polls the mixer:
 * when playing is set but the mixer has stopped, the end is handled and, with loop set, the music
 * plays again. audioFailed latches a failed open until Init or Shutdown clears it.
 */
#include "engine/media/music_player.h"

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/platform/sys_audio.h"

CMusicPlayer::CMusicPlayer()
    : messages(nullptr),
      memory(nullptr),
      files(nullptr),
      loop(0),
      audioOpen(false),
      audioFailed(false),
      playing(false),
      music(nullptr),
      name{} {}

CMusicPlayer::~CMusicPlayer() { Shutdown(); }

void CMusicPlayer::Init(CMessageManager* messageManager, CMemoryManager* memoryManager,
                        CFileManager* fileManager) {
    messages = messageManager;
    memory = memoryManager;
    files = fileManager;
    loop = 0;
    playing = false;
    audioFailed = false;
}

bool CMusicPlayer::OpenAudio() {
    // Returns at once when the device is already open (true), has failed before (false) or there
    // is no message manager to report to (false); in that last case audioFailed stays clear, so a
    // call after Init still tries.
    if (audioOpen || audioFailed || !messages) return audioOpen;
    char reason[kMaxText];
    audioOpen = Sys_AudioOpen(reason, kMaxText);
    // Latches the failure, so later Loads return false without trying the device again.
    audioFailed = !audioOpen;
    if (!audioOpen) messages->Error("Failed to open the audio device (%s); music is off", reason);
    return audioOpen;
}

void CMusicPlayer::Shutdown() {
    Release();
    // Only a device this player opened is closed.
    if (audioOpen) Sys_AudioClose();
    audioOpen = false;
    audioFailed = false;
    messages = nullptr;
    memory = nullptr;
    files = nullptr;
}

void CMusicPlayer::Release() {
    playing = false;
    if (music) {
        Sys_MusicClose(music);   // halts it first
        music = nullptr;
    }
    // Leaves GetName returning an empty string while nothing is loaded.
    name[0] = 0;
}

bool CMusicPlayer::Load(const char* fileName) {
    // Releasing first means a failed Load leaves nothing loaded: the previous music is gone even
    // when the new one cannot open.
    Release();
    if (!fileName || audioFailed || !files) return false;

    // A name that exists on disk as written is read from there; any other is
    // looked up in the packs, then in the program's folder. The mixer reads
    // the file as it plays: the music is never held whole in memory.
    SFileLocation where;
    if (!files->Locate(fileName, true, &where)) return false;   // reported by the file manager
    if (!OpenAudio()) return false;
    char reason[kMaxText];
    music = Sys_MusicOpenFile(where.path, where.offset, where.size, where.complemented, reason, kMaxText);
    if (!music) {
        messages->Error("Failed to load music file %s (%s)", fileName, reason);
        return false;
    }
    CopyText(name, fileName);
    return true;
}

void CMusicPlayer::Play() {
    if (!music || IsPlaying()) return;
    char reason[kMaxText];
    playing = Sys_MusicPlay(music, reason, kMaxText);
    if (!playing) messages->Error("Failed to play music file %s (%s)", name, reason);
}

void CMusicPlayer::Frame() {
    // Acts only on the frame where playing is still set but the mixer has stopped, which is the
    // end of the music.
    if (!music || !playing || Sys_MusicIsPlaying()) return;
    // The end of the music.
    playing = false;
    // Play gets past its IsPlaying check here, because the mixer has stopped.
    if (loop) Play();
}

// Sys_MusicIsPlaying takes no handle, so it reports the mixer's state; with one music at a time
// that is this music.
bool CMusicPlayer::IsPlaying() const { return music && playing && Sys_MusicIsPlaying(); }

double CMusicPlayer::GetPosition() const {
    if (!IsPlaying()) return 0.0;
    double seconds = Sys_MusicPosition(music);
    // A negative position from the mixer is reported as 0.
    return seconds > 0.0 ? seconds : 0.0;
}

double CMusicPlayer::GetDuration() const { return music ? Sys_MusicDuration(music) : -1.0; }

const char* CMusicPlayer::GetTypeName() const { return music ? Sys_MusicTypeName(music) : "none"; }
