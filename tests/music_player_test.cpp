// The music player on SDL's dummy audio driver, which plays in real time
// without a sound device: MP3 through its own decoder, the other formats
// through the mixer loaded for them. Music files are made at test time with
// ffmpeg; a pack is made with the zpak tool.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
#include "engine/platform/sys_audio.h"
#include "engine/platform/sys_library.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr double kClipSeconds = 0.5;

// Every file the tests play, made once for the whole program.
CScratchFolder* gClips = nullptr;

// Half a second of a 440 Hz sine, at the given channels and rate.
bool MakeClip(const std::string& path, const char* channels = "2", const char* rate = "44100") {
    SProgramResult made = RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                "sine=frequency=440:duration=0.5", "-ac", channels, "-ar", rate, path});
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
        for (const char* name : {"mono22k.mp3", "mono22k.wav"})
            ASSERT_TRUE(MakeClip(gClips->Join(name), "1", "22050")) << name;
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
        ASSERT_TRUE(player.OpenAudio());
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
    } cases[] = {{"clip.mp3", "MP3"},  {"clip.ogg", "OGG"}, {"clip.wav", "WAV"}, {"clip.flac", "FLAC"},
                 {"clip.mp3", "MP3"}};   // again, with the mixer's device: through its music hook
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(player.Load(Clip(c.file).c_str()));
        EXPECT_STREQ(player.GetTypeName(), c.type);
        EXPECT_NEAR(player.GetDuration(), kClipSeconds, 0.1);
        EXPECT_FALSE(player.IsPlaying());
        player.Play();
        EXPECT_TRUE(player.IsPlaying());
        // The device's thread moves the position on in real time.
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
    for (const char* file : {"clip.mp3", "clip.ogg", "clip.mp3"}) {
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
    // MP3 needs no mixer: its library and the decoders it brings stay unopened.
    EXPECT_EQ(calls.find("libSDL2_mixer"), std::string::npos);

    for (const std::string& change : FileSystemChanges(calls, folder.Join("PlayMusic.html")))
        ADD_FAILURE() << "the file system changed: " << change;
    const std::string log = ReadFileText(folder.Join("PlayMusic.html"));
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// Every sample an MP3 decodes to, at the device's format, 16-bit stereo.
std::vector<int16_t> DecodeAll(SSysMusic* music) {
    std::vector<int16_t> samples;
    int16_t piece[2 * 1000];
    for (int pieces = 0; pieces < 1000; ++pieces) {   // 22 s at most: more means the end never came
        const int got = Sys_MusicRender(music, piece, int(sizeof(piece)));
        EXPECT_GE(got, 0);
        if (got <= 0) break;
        samples.insert(samples.end(), piece, piece + got / 2);
    }
    return samples;
}

// The largest magnitude of the 16-bit samples of a WAVE file.
int WavePeak(const std::string& path) {
    const std::string bytes = ReadFileText(path);
    const size_t data = bytes.find("data");
    EXPECT_NE(data, std::string::npos) << path;
    int peak = 0;
    for (size_t i = data + 8; data != std::string::npos && i + 1 < bytes.size(); i += 2) {
        int16_t sample;
        memcpy(&sample, bytes.data() + i, 2);
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

TEST_F(MusicPlayerTest, Mp3DecodesToItsSourceAtTheDevicesRate) {
    // The clip again, complemented inside a larger file, as a pack holds it.
    const std::string plain = ReadFileText(Clip("clip.mp3"));
    std::string packed = "header" + plain + "trailing bytes";
    for (size_t i = 6; i < 6 + plain.size(); ++i) packed[i] = char(~packed[i]);
    gClips->Write("packed.bin", packed);
    struct Case {
        const char* file;
        int64_t     offset, size;
        bool        complemented;
        const char* source;   // the samples the MP3 was encoded from
        bool        mono;
    } cases[] = {{"clip.mp3", 0, int64_t(plain.size()), false, "clip.wav", false},
                 {"packed.bin", 6, int64_t(plain.size()), true, "clip.wav", false},
                 {"mono22k.mp3", 0, int64_t(ReadFileText(Clip("mono22k.mp3")).size()), false, "mono22k.wav", true}};
    std::vector<int16_t> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        char error[256] = "";
        SSysMusic* music = Sys_MusicOpenFile(Clip(c.file).c_str(), c.offset, c.size, c.complemented, error, 256);
        ASSERT_NE(music, nullptr) << error;
        EXPECT_STREQ(Sys_MusicTypeName(music), "MP3");
        EXPECT_NEAR(Sys_MusicDuration(music), kClipSeconds, 0.03);
        const std::vector<int16_t> samples = DecodeAll(music);
        EXPECT_EQ(Sys_MusicRender(music, nullptr, 4), -1);
        int16_t after[4];
        EXPECT_EQ(Sys_MusicRender(music, after, int(sizeof(after))), 0);   // the end stays the end
        Sys_MusicClose(music);

        // Half a second at 44,100 Hz (the encoder's padding removed), 440
        // periods a second with both channels alike (the mono clip's too),
        // at the source's level.
        const size_t frames = samples.size() / 2;
        EXPECT_NEAR(double(frames), kClipSeconds * 44100, 2);
        int crossings = 0, peak = 0, apart = 0;
        for (size_t i = 0; i < frames; ++i) {
            const int left = samples[2 * i], right = samples[2 * i + 1];
            if (i > 0 && (samples[2 * i - 2] < 0) != (left < 0)) ++crossings;
            peak = std::max(peak, std::abs(left));
            apart = std::max(apart, std::abs(left - right));
        }
        EXPECT_NEAR(crossings, 2 * 440 * kClipSeconds, 6);
        const int sourcePeak = WavePeak(Clip(c.source));
        EXPECT_NEAR(peak, sourcePeak, sourcePeak / 10);
        if (c.mono) {
            EXPECT_EQ(apart, 0);
        } else if (first.empty()) {
            first = samples;
        } else {
            EXPECT_TRUE(samples == first);   // the complemented range gives the plain file's samples
        }
    }
}

// In a child process, where the mixer's library is a file that is not there.
void PlayWithoutTheMixer(CMusicPlayer& player, CMessageManager& messages, const std::string& folder) {
    Sys_LibraryRedirect("liblumeria-absent.so");
    int errors = 0;
    bool ok = true;
    for (const char* file : {"clip.ogg", "clip.mid", "clip.mp3"}) {
        const int before = messages.GetStoreCount();
        const bool loaded = player.Load(gClips->Join(file).c_str());
        for (int i = before; i < messages.GetStoreCount(); ++i) {
            if (messages.GetStoredKind(i) != 2) continue;
            ++errors;
            ok = ok && strstr(messages.GetStoredText(i), "no decoder for this kind of music") != nullptr;
        }
        ok = ok && loaded == (strcmp(file, "clip.mp3") == 0);
    }
    // MP3 still plays.
    player.Play();
    ok = ok && errors == 2 && WaitUntil([&] { return player.GetPosition() > 0.1; }, 2.0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    exit(ok ? 0 : 1);
}

TEST_F(MusicPlayerTest, WithoutTheMixerOtherFormatsAreOneErrorEachAndMp3Plays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The loader says once why the formats are unavailable.
    EXPECT_EXIT(PlayWithoutTheMixer(player, messages, folder.Path()), testing::ExitedWithCode(0),
                "^Cannot load liblumeria-absent.so[^\n]*music other than MP3 unavailable.\n$");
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
    SEngineStartInfo info{"MusicTest", 100, folder.Path().c_str(), folder.Path().c_str(), nullptr, 0, 0, 0, 0, nullptr};
    engine->Init(info);
    CMusicPlayer* player = engine->GetMusicPlayer();
    EXPECT_FALSE(player->IsAudioOpen()) << "nothing was loaded yet";
    EXPECT_FALSE(player->Load(folder.Join("song.mp3").c_str()));
    EXPECT_FALSE(player->Load(folder.Join("song.mp3").c_str())) << "a second load does not try again";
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
