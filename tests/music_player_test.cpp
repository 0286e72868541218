// The music player on the real mixer with SDL's dummy audio driver, which
// plays in real time without a sound device. Music files are made at test
// time with ffmpeg; a pack is made with the zpak tool.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/media/music_player.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr double kClipSeconds = 0.5;

// Every file the tests play, made once for the whole program.
CScratchFolder* gClips = nullptr;

bool MakeClip(const std::string& path) {
    SProgramResult made = RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                "sine=frequency=440:duration=0.5", "-ac", "2", "-ar", "44100", path});
    return made.finished && made.exitCode == 0;
}

// A standard MIDI file of one track: one note of half a second.
std::string MidiClip() {
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                   0x00, 0x90, 60, 100,         // note on
                                   0x60, 0x80, 60, 0,           // a beat later: note off
                                   0x00, 0xFF, 0x2F, 0x00};     // end of track
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// System calls of a strace log that change the file system: opening for
// writing, creating, renaming, linking, removing, truncating. Paths in
// /dev and /proc and the file keep are left out.
std::vector<std::string> FileSystemChanges(const std::string& trace, const std::string& keep) {
    static const char* const kChanging[] = {"creat(", "mkdir", "rename", "link(", "linkat(", "symlink",
                                            "unlink", "truncate(", "mknod", "rmdir("};
    std::vector<std::string> changes;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        size_t quote = line.find('"');
        std::string path = quote == std::string::npos ? "" : line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        if (path == keep || path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0) continue;
        bool changing = (line.find("open") != std::string::npos &&
                         (line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
                          line.find("O_CREAT") != std::string::npos));
        for (const char* call : kChanging) changing = changing || line.find(call) != std::string::npos;
        if (changing) changes.push_back(line);
    }
    return changes;
}

class MusicPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        gClips = new CScratchFolder;
        for (const char* name : {"clip.mp3", "clip.ogg", "clip.wav", "clip.flac"})
            ASSERT_TRUE(MakeClip(gClips->Join(name))) << name;
        gClips->Write("clip.mid", MidiClip());
        // Bytes that no decoder takes (no leading 0xFF, which would look like MP3).
        std::string garbage;
        for (int i = 0; i < 4096; ++i) garbage += char('A' + (i * 7919) % 23);
        gClips->Write("garbage.mp3", garbage);
    }
    static void TearDownTestSuite() {
        delete gClips;
        gClips = nullptr;
    }

    void SetUp() override { StartManagers(""); }
    void TearDown() override { StopManagers(); }

    void StartManagers(const std::string& packFolder) {
        messages.Init(folder.Path().c_str(), "MusicTest");
        memory.Init(&messages);
        files.SetBaseFolder(folder.Path().c_str());
        files.Init(&messages, &memory, packFolder.empty() ? nullptr : packFolder.c_str());
        player.Init(&messages, &memory, &files);
        ASSERT_TRUE(player.IsAudioOpen());
        reportsBefore = messages.GetStoreCount();
    }
    void StopManagers() {
        player.Shutdown();
        files.Shutdown();
        files.SetBaseFolder(nullptr);
        memory.Shutdown();
        messages.Shutdown();
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (int i = reportsBefore; i < messages.GetStoreCount(); ++i)
            if (messages.GetStoredKind(i) == 2) errors.push_back(messages.GetStoredText(i));
        return errors;
    }
    // Runs engine-like frames for the given time; test, if given, is checked every frame.
    void Frames(double seconds, const std::function<void()>& test = nullptr) {
        const int frames = int(seconds / 0.01);
        for (int i = 0; i < frames; ++i) {
            player.Frame();
            if (test) test();
            usleep(10000);
        }
    }
    static std::string Clip(const char* name) { return gClips->Join(name); }

    CScratchFolder  folder;
    CMessageManager messages;
    CMemoryManager  memory;
    CFileManager    files;
    CMusicPlayer    player;
    int             reportsBefore = 0;
};

TEST_F(MusicPlayerTest, EveryLibraryFormatPlaysFromTheStart) {
    struct Case {
        const char* file;
        const char* type;
    } cases[] = {{"clip.mp3", "MP3"}, {"clip.ogg", "OGG"}, {"clip.wav", "WAV"}, {"clip.flac", "FLAC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(player.Load(Clip(c.file).c_str()));
        EXPECT_STREQ(player.GetTypeName(), c.type);
        EXPECT_NEAR(player.GetDuration(), kClipSeconds, 0.1);
        EXPECT_FALSE(player.IsPlaying());
        player.Play();
        EXPECT_TRUE(player.IsPlaying());
        // The mixer's thread moves the position on in real time.
        EXPECT_TRUE(WaitUntil([&] { return player.GetPosition() > 0.1; }, 2.0));
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MusicPlayerTest, MidiPlaysWhereASynthesiserIsInstalledAndIsOtherwiseOneError) {
    const std::string midi = Clip("clip.mid");
    if (player.Load(midi.c_str())) {
        EXPECT_STREQ(player.GetTypeName(), "MIDI");
        player.Play();
        EXPECT_TRUE(player.IsPlaying());
    } else {
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_NE(Errors()[0].find(midi), std::string::npos) << Errors()[0];
        EXPECT_FALSE(player.IsLoaded());
    }
}

TEST_F(MusicPlayerTest, WithLoopingOnTheMusicStartsAgainAtItsEnd) {
    for (const char* file : {"clip.mp3", "clip.ogg"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(player.Load(Clip(file).c_str()));
        player.SetLoop(true);
        player.Play();
        // Seen: a position late in the music, then one near its start again.
        bool late = false, again = false;
        Frames(3 * kClipSeconds, [&] {
            double at = player.GetPosition();
            if (at > 0.6 * kClipSeconds) late = true;
            if (late && at < 0.4 * kClipSeconds) again = true;
        });
        EXPECT_TRUE(late);
        EXPECT_TRUE(again);
        // The end is handled by the next frame, which starts the music again.
        player.Frame();
        EXPECT_TRUE(player.IsPlaying());
    }
}

TEST_F(MusicPlayerTest, WithLoopingOffTheMusicRestsAtItsStartUntilPlayedAgain) {
    for (const char* file : {"clip.mp3", "clip.ogg"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(player.Load(Clip(file).c_str()));
        player.SetLoop(false);
        player.Play();
        Frames(2 * kClipSeconds);
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(player.GetPosition(), 0.0);
        Frames(0.2);
        EXPECT_FALSE(player.IsPlaying());
        // Played again, it starts from the beginning.
        player.Play();
        ASSERT_TRUE(player.IsPlaying());
        EXPECT_LT(player.GetPosition(), 0.2);
    }
}

TEST_F(MusicPlayerTest, ASecondLoadReleasesTheFirstMusic) {
    ASSERT_TRUE(player.Load(Clip("clip.mp3").c_str()));
    player.SetLoop(true);
    player.Play();
    const int blocks = memory.GetLiveBlockCount();
    ASSERT_TRUE(player.Load(Clip("clip.ogg").c_str()));
    EXPECT_STREQ(player.GetTypeName(), "OGG");
    EXPECT_FALSE(player.IsPlaying());   // the first music stopped with its release
    EXPECT_EQ(memory.GetLiveBlockCount(), blocks);
    EXPECT_TRUE(player.GetLoop());      // looping is the player's, not the music's
}

TEST_F(MusicPlayerTest, AFileThatCannotBeReadOrDecodedIsOneErrorAndSilence) {
    gClips->Write("note.txt", "hello\n");
    gClips->Write("tagged.mp3", "ID3\x03" + std::string(60, '\0'));
    const std::string notMusic = "not a music file SDL_mixer can play";
    struct Case {
        std::string name;
        std::string named;    // what the error must name
        std::string reason;   // and why
    } cases[] = {{Clip("garbage.mp3"), Clip("garbage.mp3"), notMusic},
                 {Clip("note.txt"), Clip("note.txt"), notMusic},
                 // A file of a known kind that is damaged keeps the decoder's own reason.
                 {Clip("tagged.mp3"), Clip("tagged.mp3"), "cannot decode: "},
                 {"Data\\Music\\missing.mp3", "Data\\Music\\missing.mp3", "Failed to open"},
                 {"", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reportsBefore = messages.GetStoreCount();
        EXPECT_FALSE(player.Load(c.name.c_str()));
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_NE(Errors()[0].find(c.named), std::string::npos) << Errors()[0];
        EXPECT_NE(Errors()[0].find(c.reason), std::string::npos) << Errors()[0];
        player.Play();
        player.Frame();
        EXPECT_FALSE(player.IsLoaded());
        EXPECT_FALSE(player.IsPlaying());
    }
    EXPECT_EQ(memory.GetLiveBlockCount(), memory.GetPoolCount());
}

TEST_F(MusicPlayerTest, MusicInAPackPlaysWithNoFileWrittenAnywhere) {
    // A pack that holds the soundtrack; the disk does not.
    CScratchFolder source;
    source.Write("Data/Music/soundtrack.mp3", ReadFileText(Clip("clip.mp3")));
    SProgramResult packed =
        RunProgram(BinPath("zpak"), {"create", folder.Join("pack0.pak"), "-C", source.Path(), "Data"});
    ASSERT_TRUE(packed.finished && packed.exitCode == 0) << packed.err;
    ASSERT_FALSE(std::filesystem::exists(folder.Join("Data")));

    // Every file-system call of the player's process and its threads.
    const std::string trace = folder.Join("strace.txt");
    // The leak checker cannot run under a tracer.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asanOptions = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    SProgramResult played = RunProgram(
        "/usr/bin/strace", {"-f", "-qq", "-e", "trace=%file", "-o", trace, BinPath("play_music"), folder.Path(),
                            "Data\\Music\\soundtrack.mp3", "1.0"},
        {"SDL_AUDIODRIVER=dummy", "-LUMERIA_TEST_PRIVATE_X", asanOptions});
    ASSERT_TRUE(played.finished) << played.err;
    EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
    EXPECT_EQ(played.out.substr(0, 4), "MP3 ");
    const std::string calls = ReadFileText(trace);
    ASSERT_NE(calls.find("pack0.pak"), std::string::npos);   // the trace saw the pack being read

    for (const std::string& change : FileSystemChanges(calls, folder.Join("PlayMusic.html")))
        ADD_FAILURE() << "the file system changed: " << change;
    const std::string log = ReadFileText(folder.Join("PlayMusic.html"));
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// The whole engine, with an audio driver that cannot open.
TEST(MusicEngineTest, AudioThatCannotOpenIsOneErrorAndTheRunGoesOnInSilence) {
    CScratchFolder folder;
    folder.Write("song.mp3", "");
    ASSERT_TRUE(MakeClip(folder.Join("song.mp3")));
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    const char* lines[] = {"v_fullscreen 0"};
    auto engine = std::make_unique<CEngine>();
    engine->SetOverrideLines(lines, 1);
    SEngineStartInfo info{"MusicTest", 100, folder.Path().c_str(), folder.Path().c_str(), nullptr, 0, 0, 0, 0};
    engine->Init(info);
    CMusicPlayer* player = engine->GetMusicPlayer();
    EXPECT_FALSE(player->IsAudioOpen());
    EXPECT_FALSE(player->Load(folder.Join("song.mp3").c_str()));
    player->SetLoop(true);
    player->Play();
    for (int i = 0; i < 5; ++i) engine->Frame();
    EXPECT_FALSE(player->IsPlaying());
    engine->RequestExit();
    engine->Frame();
    engine->Shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const std::string log = ReadFileText(folder.Join("MusicTest.html"));
    size_t first = log.find("Failed to open the audio device");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to open the audio device", first + 1), std::string::npos);
    EXPECT_NE(log.find("Exiting..."), std::string::npos);
}

}  // namespace
