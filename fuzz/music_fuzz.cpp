// Fuzzes the MP3 reader: the input, behind an empty ID3 tag so that it is
// always taken as MP3, is read from a range of a file both as it is and
// complemented, decoded to its end (or for 20 s of sound at most) and played
// for a moment on the silent audio driver. It must end in an error or in
// whole frames of sound, never in a crash, a hang or memory without bound.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/sys_audio.h"
#include "tests/support/scratch_folder.h"

namespace {
struct SFuzzAudio {
    SFuzzAudio() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char error[256];
        if (!Sys_AudioOpen(error, sizeof(error))) abort();
    }
    CScratchFolder folder;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzAudio audio;
    if (size > (1u << 20)) return 0;
    static const char kTag[10] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    const std::string music = std::string(kTag, sizeof(kTag)) + std::string(reinterpret_cast<const char*>(data), size);
    for (int complement = 0; complement < 2; ++complement) {
        // Bytes before and after the range, which the reader must not see.
        std::string file = "before" + music + "after";
        if (complement)
            for (size_t i = 6; i < 6 + music.size(); ++i) file[i] = char(~file[i]);
        const std::string path = audio.folder.Join("music.bin");
        audio.folder.Write("music.bin", file);
        char error[256] = "";
        SSysMusic* played = Sys_MusicOpenFile(path.c_str(), 6, int64_t(music.size()), complement != 0, error, 256);
        if (!played) {
            if (strncmp(error, "cannot decode: ", 15) != 0) abort();
            continue;
        }
        if (strcmp(Sys_MusicTypeName(played), "MP3") != 0) abort();
        const double duration = Sys_MusicDuration(played);
        if (!(duration == -1.0 || (std::isfinite(duration) && duration >= 0.0))) abort();
        static int16_t piece[2 * 4096];
        for (int pieces = 0; pieces < 220; ++pieces) {
            const int got = Sys_MusicRender(played, piece, int(sizeof(piece)));
            if (got < 0 || got > int(sizeof(piece)) || got % 4 != 0) abort();
            if (got < int(sizeof(piece))) break;
        }
        // From the start again, on the device's thread, then halted and freed.
        char reason[256];
        if (Sys_MusicPlay(played, reason, sizeof(reason)) && Sys_MusicPosition(played) < 0.0) abort();
        Sys_MusicIsPlaying();
        Sys_MusicClose(played);
    }
    return 0;
}
