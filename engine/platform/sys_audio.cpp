#include "engine/platform/sys_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdio>
#include <cstring>

namespace {
bool gAudioOpen = false;
// Given back by Sys_AudioClose but still open: silent, closed by the end of
// the program or by the next Sys_AudioOpen.
bool gAudioResting = false;

Mix_Music* AsMix(SSysMusic* music) { return reinterpret_cast<Mix_Music*>(music); }

bool Fail(char* error, int errorSize, const char* what) {
    if (error && errorSize > 0) snprintf(error, size_t(errorSize), "%s: %s", what, SDL_GetError());
    return false;
}
// True when bytes begin the way a file of one of the mixer's own formats
// does (Ogg, FLAC, MIDI, WAVE, AIFF, MP3 with a tag or a frame header); any
// other file is tried as a module.
bool HasMusicSignature(const void* bytes, int32_t size) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    if (!b || size < 4) return false;
    if (memcmp(b, "OggS", 4) == 0 || memcmp(b, "fLaC", 4) == 0 || memcmp(b, "MThd", 4) == 0 ||
        memcmp(b, "FORM", 4) == 0 || memcmp(b, "ID3", 3) == 0)
        return true;
    if (memcmp(b, "RIFF", 4) == 0) return true;   // WAVE, or MIDI in RIFF
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;   // an MPEG audio frame
}

// A range of a file as an SDL stream: reads stop at the range's end, seeks
// stay inside it, every byte is complemented when asked.
struct SFileRange {
    FILE*   file;
    int64_t offset;
    int64_t size;
    int64_t position;   // from the range's start
    bool    complemented;
};

SFileRange* RangeOf(SDL_RWops* stream) { return static_cast<SFileRange*>(stream->hidden.unknown.data1); }

Sint64 RangeSize(SDL_RWops* stream) { return RangeOf(stream)->size; }

Sint64 RangeSeek(SDL_RWops* stream, Sint64 offset, int whence) {
    SFileRange* range = RangeOf(stream);
    Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? range->position : range->size;
    Sint64 target = base + offset;
    if (whence != RW_SEEK_SET && whence != RW_SEEK_CUR && whence != RW_SEEK_END) return SDL_SetError("bad seek");
    if (target < 0) return SDL_SetError("seek before the start");
    range->position = target;
    return target;
}

size_t RangeRead(SDL_RWops* stream, void* dst, size_t size, size_t count) {
    SFileRange* range = RangeOf(stream);
    if (size == 0 || range->position >= range->size) return 0;
    int64_t want = int64_t(size * count);
    if (want > range->size - range->position) want = range->size - range->position;
    if (fseeko(range->file, off_t(range->offset + range->position), SEEK_SET) != 0) return 0;
    size_t got = fread(dst, 1, size_t(want), range->file);
    if (range->complemented) {
        unsigned char* bytes = static_cast<unsigned char*>(dst);
        for (size_t i = 0; i < got; ++i) bytes[i] = static_cast<unsigned char>(~bytes[i]);
    }
    range->position += int64_t(got);
    return got / size;
}

size_t RangeWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("read-only stream");
    return 0;
}

int RangeClose(SDL_RWops* stream) {
    SFileRange* range = RangeOf(stream);
    fclose(range->file);
    delete range;
    SDL_FreeRW(stream);
    return 0;
}

// Prepares the music in stream, which the mixer owns from here (closed at once on failure).
SSysMusic* MusicFrom(SDL_RWops* stream, const void* head, int32_t headSize, char* error, int errorSize) {
    Mix_Music* music = Mix_LoadMUS_RW(stream, 1);
    if (!music) {
        // A file the mixer does not recognise ends in its last guess, the
        // module decoders, whose complaint would only mislead.
        if (HasMusicSignature(head, headSize))
            Fail(error, errorSize, "cannot decode");
        else if (error && errorSize > 0)
            snprintf(error, size_t(errorSize), "not a music file SDL_mixer can play");
        return nullptr;
    }
    return reinterpret_cast<SSysMusic*>(music);
}

// Closes the device and the mixer. SDL's audio thread first plays out two
// buffers (about 0.1 s at the buffer size below) before it ends.
void CloseDevice() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

bool Sys_AudioOpen(char* error, int errorSize) {
    if (gAudioOpen) return true;
    // A device given back earlier is closed properly before a new one opens:
    // the driver or the device may have changed since.
    if (gAudioResting) {
        CloseDevice();
        gAudioResting = false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(error, errorSize, "no audio driver");
    // Decoders that are loaded on demand; the ones missing from this system stay unavailable.
    Mix_Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_MID | MIX_INIT_OPUS);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        Fail(error, errorSize, "no audio device");
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    gAudioOpen = true;
    return true;
}

void Sys_AudioClose() {
    if (!gAudioOpen) return;
    Mix_HaltMusic();
    gAudioOpen = false;
    gAudioResting = true;
}

SSysMusic* Sys_MusicOpenFile(const char* path, int64_t offset, int64_t size, bool complemented, char* error,
                             int errorSize) {
    if (!gAudioOpen) {
        if (error && errorSize > 0) snprintf(error, size_t(errorSize), "audio is not open");
        return nullptr;
    }
    FILE* file = path && offset >= 0 && size >= 0 ? fopen(path, "rb") : nullptr;
    if (!file) {
        if (error && errorSize > 0) snprintf(error, size_t(errorSize), "cannot open the file");
        return nullptr;
    }
    // The first bytes tell a damaged file of a known kind from one of no kind.
    unsigned char head[4] = {};
    int32_t headSize = 0;
    if (fseeko(file, off_t(offset), SEEK_SET) == 0)
        headSize = int32_t(fread(head, 1, size_t(size < 4 ? size : 4), file));
    if (complemented)
        for (int32_t i = 0; i < headSize; ++i) head[i] = static_cast<unsigned char>(~head[i]);
    SDL_RWops* stream = SDL_AllocRW();
    if (!stream) {
        fclose(file);
        Fail(error, errorSize, "no file stream");
        return nullptr;
    }
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->size = RangeSize;
    stream->seek = RangeSeek;
    stream->read = RangeRead;
    stream->write = RangeWrite;
    stream->close = RangeClose;
    stream->hidden.unknown.data1 = new SFileRange{file, offset, size, 0, complemented};
    return MusicFrom(stream, head, headSize, error, errorSize);
}

void Sys_MusicClose(SSysMusic* music) {
    if (music) Mix_FreeMusic(AsMix(music));   // halts it first when it is playing
}

bool Sys_MusicPlay(SSysMusic* music, char* error, int errorSize) {
    if (!music) return false;
    if (Mix_PlayMusic(AsMix(music), 1) != 0) return Fail(error, errorSize, "cannot play");
    return true;
}

void Sys_MusicHalt() {
    if (gAudioOpen) Mix_HaltMusic();
}

bool Sys_MusicIsPlaying() { return gAudioOpen && Mix_PlayingMusic() != 0; }

double Sys_MusicPosition(SSysMusic* music) { return music ? Mix_GetMusicPosition(AsMix(music)) : -1.0; }

double Sys_MusicDuration(SSysMusic* music) { return music ? Mix_MusicDuration(AsMix(music)) : -1.0; }

const char* Sys_MusicTypeName(SSysMusic* music) {
    switch (music ? Mix_GetMusicType(AsMix(music)) : MUS_NONE) {
    case MUS_WAV:  return "WAV";
    case MUS_MOD:  return "MOD";
    case MUS_MID:  return "MIDI";
    case MUS_OGG:  return "OGG";
    case MUS_MP3:  return "MP3";
    case MUS_FLAC: return "FLAC";
    case MUS_OPUS: return "OPUS";
    default:       return "unknown";
    }
}
