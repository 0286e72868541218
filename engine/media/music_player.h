#pragma once
// CMusicPlayer: one music file at a time, looped or played once.
//
// The audio device is opened when music is first loaded (OpenAudio), never
// before: a run that plays nothing (muted, a preview) opens no audio stream.
// A machine where it cannot be opened (no sound card, a busy device, no
// usable driver) gets one Error in the log and the player stays silent for
// the rest of the run: every later call does nothing.
//
// Load takes a file name: a name that exists on disk as written is read from
// the disk, any other goes through the file manager (packs first, then the
// program's folder). The mixer reads the file as it plays, from the disk or
// from inside its pack (a file that exists only in a pack is never copied to
// the disk, nor held whole in memory); the file stays open until the next
// Load or Shutdown, and a second Load releases the first music before it
// opens the new file. A missing file has already been reported by the file manager; a file
// the mixer cannot decode is an Error naming it. Either way nothing plays.
//
// Formats: whatever the mixer decodes here; MP3, Ogg Vorbis, WAV and FLAC
// always, MIDI where a synthesiser is installed.
//
// The mixer plays on its own thread. Frame, once per engine frame, notices the
// end of the music: with looping on it plays it again from the start, with
// looping off the music rests at its start until Play is called again.

#include <cstdint>

#include "engine/base/types.h"

class CMessageManager;
class CMemoryManager;
class CFileManager;
struct SSysMusic;

class CMusicPlayer {
public:
    CMusicPlayer();
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    // Takes the managers; the audio device stays closed until OpenAudio.
    void Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager);
    // Opens the audio device unless it is open; true when it is. Load calls
    // it. A failure is one Error for the run, which goes on in silence (no
    // later call tries again).
    bool OpenAudio();
    // Stops and releases the music and gives the device back; safe without Init and twice.
    void Shutdown();

    // Releases the current music, then reads and prepares name; false when nothing can play.
    bool Load(const char* name);
    // With looping on, the music starts again from its beginning at its end.
    void SetLoop(bool on) { loop = on ? 1 : 0; }
    // Starts the loaded music from where it rests; nothing when it already plays.
    void Play();
    // Handles the end of the music; once per engine frame.
    void Frame();

    bool        IsAudioOpen() const { return audioOpen; }
    bool        IsLoaded() const { return music != nullptr; }
    bool        GetLoop() const { return loop != 0; }
    // True while the mixer plays the loaded music.
    bool        IsPlaying() const;
    // Seconds into the music; 0 while it rests at its start or nothing is loaded.
    double      GetPosition() const;
    // Length in seconds; -1 when unknown or nothing is loaded.
    double      GetDuration() const;
    // The decoder's kind ("MP3", "OGG", ...), or "none".
    const char* GetTypeName() const;
    const char* GetName() const { return name; }

private:
    void Release();

    CMessageManager* messages;   // not owned
    CMemoryManager*  memory;     // not owned
    CFileManager*    files;      // not owned
    uint8_t          loop;       // 1: start again at the end
    bool             audioOpen;  // the device is open
    bool             audioFailed;   // opening it failed: the run is silent
    bool             playing;    // Play was called and the end has not been handled
    SSysMusic*       music;      // the prepared music, or null
    char             name[kMaxText];   // the loaded file's name as given
};
