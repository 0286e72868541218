#include "engine/platform/sys_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>   // declarations only: the library is opened on first use
#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/platform/sys_library.h"

namespace {

constexpr int    kRate = 44100;
constexpr int    kChannels = 2;
constexpr int    kFrameBytes = 2 * kChannels;   // one 16-bit sample per channel
constexpr Uint16 kDeviceFrames = 2048;          // a device buffer: about 46 ms

// Who has the audio device open: nobody, this file (MP3 only), or the mixer
// (every format; MP3 is then handed to it through its music hook).
enum EAudioOwner { kOwnerNone, kOwnerDevice, kOwnerMixer };

bool              gAudioOpen = false;
// Given back by Sys_AudioClose but still open: silent, closed by the end of
// the program or by the next Sys_AudioOpen.
bool              gAudioResting = false;
EAudioOwner       gOwner = kOwnerNone;
SDL_AudioDeviceID gDevice = 0;

bool Fail(char* error, int errorSize, const char* what) {
    if (error && errorSize > 0) snprintf(error, size_t(errorSize), "%s: %s", what, SDL_GetError());
    return false;
}

// True when bytes begin the way a file of one of the mixer's own formats
// does (Ogg, FLAC, MIDI, WAVE, AIFF); any other file is tried as a module.
bool HasMusicSignature(const unsigned char* b, int32_t size) {
    if (size < 4) return false;
    return memcmp(b, "OggS", 4) == 0 || memcmp(b, "fLaC", 4) == 0 || memcmp(b, "MThd", 4) == 0 ||
           memcmp(b, "FORM", 4) == 0 || memcmp(b, "RIFF", 4) == 0;   // RIFF: WAVE, or MIDI in RIFF
}

// True when bytes begin an MP3: an ID3 tag, or an MPEG audio frame header
// (the sync bits and a layer other than the reserved one).
bool IsMp3(const unsigned char* b, int32_t size) {
    if (size >= 3 && memcmp(b, "ID3", 3) == 0) return true;
    return size >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x06) != 0;
}

// ---------------------------------------------------------------------------
// A range of a file: reads stop at the range's end, seeks stay inside it,
// every byte is complemented when asked.

struct SFileRange {
    FILE*   file;
    int64_t offset;
    int64_t size;
    int64_t position;       // from the range's start
    int64_t filePosition;   // where the file's own position is, -1 when unknown
    bool    complemented;
};

int64_t RangeRead(SFileRange* range, void* dst, int64_t want) {
    if (want <= 0 || range->position >= range->size) return 0;
    if (want > range->size - range->position) want = range->size - range->position;
    const int64_t at = range->offset + range->position;
    if (range->filePosition != at) {
        if (fseeko(range->file, off_t(at), SEEK_SET) != 0) {
            range->filePosition = -1;
            return 0;
        }
        range->filePosition = at;
    }
    size_t got = fread(dst, 1, size_t(want), range->file);
    if (range->complemented) {
        unsigned char* bytes = static_cast<unsigned char*>(dst);
        for (size_t i = 0; i < got; ++i) bytes[i] = static_cast<unsigned char>(~bytes[i]);
    }
    range->position += int64_t(got);
    range->filePosition = got == size_t(want) ? range->filePosition + int64_t(got) : -1;
    return int64_t(got);
}

// The new position from the range's start, or -1 for one before it.
int64_t RangeSeek(SFileRange* range, int64_t offset, int whence) {
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? range->position : range->size;
    if (offset < -base || offset > INT64_MAX - base) return -1;
    range->position = base + offset;
    return range->position;
}

// ---------------------------------------------------------------------------
// The mixer, for every format but MP3, opened the first time such music is.

const char* const kMixerLibrary[] = {"libSDL2_mixer-2.0.so.0"};

struct SMixer {
    decltype(&Mix_Init)             Init;
    decltype(&Mix_Quit)             Quit;
    decltype(&Mix_OpenAudioDevice)  OpenAudioDevice;
    decltype(&Mix_CloseAudio)       CloseAudio;
    decltype(&Mix_LoadMUS_RW)       LoadMUS_RW;
    decltype(&Mix_FreeMusic)        FreeMusic;
    decltype(&Mix_PlayMusic)        PlayMusic;
    decltype(&Mix_HaltMusic)        HaltMusic;
    decltype(&Mix_PlayingMusic)     PlayingMusic;
    decltype(&Mix_GetMusicPosition) GetMusicPosition;
    decltype(&Mix_MusicDuration)    MusicDuration;
    decltype(&Mix_GetMusicType)     GetMusicType;
    decltype(&Mix_HookMusic)        HookMusic;
};
SMixer gMixer{};
int    gMixerLoaded = 0;   // 1 loaded, -1 tried and missing: it is tried once

bool LoadMixer() {
    if (gMixerLoaded == 0) {
        const SSysLibraryFunction functions[] = {
            {0, "Mix_Init", reinterpret_cast<void**>(&gMixer.Init)},
            {0, "Mix_Quit", reinterpret_cast<void**>(&gMixer.Quit)},
            {0, "Mix_OpenAudioDevice", reinterpret_cast<void**>(&gMixer.OpenAudioDevice)},
            {0, "Mix_CloseAudio", reinterpret_cast<void**>(&gMixer.CloseAudio)},
            {0, "Mix_LoadMUS_RW", reinterpret_cast<void**>(&gMixer.LoadMUS_RW)},
            {0, "Mix_FreeMusic", reinterpret_cast<void**>(&gMixer.FreeMusic)},
            {0, "Mix_PlayMusic", reinterpret_cast<void**>(&gMixer.PlayMusic)},
            {0, "Mix_HaltMusic", reinterpret_cast<void**>(&gMixer.HaltMusic)},
            {0, "Mix_PlayingMusic", reinterpret_cast<void**>(&gMixer.PlayingMusic)},
            {0, "Mix_GetMusicPosition", reinterpret_cast<void**>(&gMixer.GetMusicPosition)},
            {0, "Mix_MusicDuration", reinterpret_cast<void**>(&gMixer.MusicDuration)},
            {0, "Mix_GetMusicType", reinterpret_cast<void**>(&gMixer.GetMusicType)},
            {0, "Mix_HookMusic", reinterpret_cast<void**>(&gMixer.HookMusic)},
        };
        const bool loaded = Sys_LibraryLoad(kMixerLibrary, 1, functions, int(sizeof(functions) / sizeof(functions[0])),
                                            "music other than MP3");
        gMixerLoaded = loaded ? 1 : -1;
    }
    return gMixerLoaded > 0;
}

// A range as an SDL stream for the mixer, which owns it once given.
SFileRange* RangeOf(SDL_RWops* stream) { return static_cast<SFileRange*>(stream->hidden.unknown.data1); }

Sint64 StreamSize(SDL_RWops* stream) { return RangeOf(stream)->size; }

Sint64 StreamSeek(SDL_RWops* stream, Sint64 offset, int whence) {
    const int standard = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR
                       : whence == RW_SEEK_END ? SEEK_END : -1;
    const int64_t to = RangeSeek(RangeOf(stream), offset, standard);
    return to < 0 ? SDL_SetError("bad seek") : to;
}

size_t StreamRead(SDL_RWops* stream, void* dst, size_t size, size_t count) {
    if (size == 0 || count > size_t(INT64_MAX) / size) return 0;
    return size_t(RangeRead(RangeOf(stream), dst, int64_t(size * count))) / size;
}

size_t StreamWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("read-only stream");
    return 0;
}

int StreamClose(SDL_RWops* stream) {
    SFileRange* range = RangeOf(stream);
    fclose(range->file);
    delete range;
    SDL_FreeRW(stream);
    return 0;
}

// ---------------------------------------------------------------------------
// MP3, decoded here: on the device's thread while it plays.

}  // namespace

struct SSysMusic {
    Mix_Music*       mixed;       // music the mixer decodes; the rest is for MP3
    mpg123_handle*   decoder;
    SDL_AudioStream* converter;   // the file's rate to the device's
    SFileRange       range;
    long             rate;
    double           duration;
    // Changed under gMusicLock only, counted from the start.
    bool             decoded;     // the decoder has given its last samples
    int64_t          framesIn;    // at the file's rate
    int64_t          framesOut;   // at the device's
};

namespace {

// Guards the MP3 being played and the state of every MP3 decoder against
// the device's thread, which takes it after the device's own lock: it is
// never held here while SDL's or the mixer's is taken.
std::mutex gMusicLock;
SSysMusic* gPlaying = nullptr;   // the MP3 being played, until its end

// Fills out with the music's next len bytes at the device's format; fewer at
// its end. The decoder's output goes through the converter in pieces no
// larger than pcm, so neither grows beyond that.
int Render(SSysMusic* music, Uint8* out, int len) {
    int filled = 0, idle = 0;
    while (filled < len) {
        int want = len - filled;
        if (music->decoded) {
            // The converter holds back its last samples until flushed, and
            // may give a few too many or too few then: the end is where the
            // file's frames end at the device's rate.
            const int64_t end = (music->framesIn * kRate + music->rate / 2) / music->rate;
            const int64_t left = end - music->framesOut - filled / kFrameBytes;
            if (left <= 0) break;
            if (left * kFrameBytes < want) want = int(left * kFrameBytes);
        }
        const int got = SDL_AudioStreamGet(music->converter, out + filled, want);
        if (got > 0) {
            filled += got;
            continue;
        }
        if (got < 0 || music->decoded) break;
        unsigned char pcm[8192];
        size_t        done = 0;
        int result = mpg123_read(music->decoder, pcm, sizeof(pcm), &done);
        if (done > 0 && SDL_AudioStreamPut(music->converter, pcm, int(done)) != 0) result = MPG123_ERR;
        music->framesIn += int64_t(done) / kFrameBytes;
        if (result == MPG123_NEW_FORMAT) {
            // A damaged frame may claim another rate; that ends the music.
            long rate = 0;
            int  channels = 0, encoding = 0;
            if (mpg123_getformat(music->decoder, &rate, &channels, &encoding) != MPG123_OK || rate != music->rate ||
                channels != kChannels || encoding != MPG123_ENC_SIGNED_16)
                result = MPG123_ERR;
        }
        idle = done > 0 ? 0 : idle + 1;
        // The end, an error, or a decoder that keeps giving nothing: silence
        // after the last samples pushes them through the converter.
        if ((result != MPG123_OK && result != MPG123_NEW_FORMAT) || idle > 16) {
            memset(pcm, 0, sizeof(pcm));
            SDL_AudioStreamPut(music->converter, pcm, int(sizeof(pcm)));
            SDL_AudioStreamFlush(music->converter);
            music->decoded = true;
        }
    }
    music->framesOut += filled / kFrameBytes;
    return filled;
}

// The device's callback, and the mixer's music hook.
void SDLCALL PlayMusic(void*, Uint8* out, int len) {
    memset(out, 0, size_t(len));   // silence, in 16-bit samples
    std::lock_guard<std::mutex> lock(gMusicLock);
    if (gPlaying && Render(gPlaying, out, len) < len) gPlaying = nullptr;   // its end
}

void StopPlaying() {
    std::lock_guard<std::mutex> lock(gMusicLock);
    gPlaying = nullptr;
}

bool OpenOwnDevice(char* error, int errorSize) {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kDeviceFrames;
    want.callback = PlayMusic;
    // SDL converts to whatever the device plays.
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (gDevice == 0) return Fail(error, errorSize, "no audio device");
    SDL_PauseAudioDevice(gDevice, 0);
    gOwner = kOwnerDevice;
    return true;
}

// Closes whichever device is open. SDL's audio thread first plays out two
// buffers (about 0.1 s at the buffer size above) before it ends.
void CloseOwner() {
    StopPlaying();
    if (gOwner == kOwnerDevice) {
        SDL_CloseAudioDevice(gDevice);
        gDevice = 0;
    } else if (gOwner == kOwnerMixer) {
        gMixer.HookMusic(nullptr, nullptr);
        gMixer.CloseAudio();
        gMixer.Quit();
    }
    gOwner = kOwnerNone;
}

// Hands the device to the mixer, loading it first; MP3 then plays through
// its music hook.
bool MixerOwnsDevice(char* error, int errorSize) {
    if (gOwner == kOwnerMixer) return true;
    if (!LoadMixer()) {
        if (error && errorSize > 0)
            snprintf(error, size_t(errorSize), "no decoder for this kind of music (%s cannot be loaded)",
                     kMixerLibrary[0]);
        return false;
    }
    CloseOwner();
    // Decoders that are loaded on demand; the ones missing from this system stay unavailable.
    gMixer.Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_MID | MIX_INIT_OPUS);
    if (gMixer.OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, kDeviceFrames, nullptr, 0) != 0) {
        Fail(error, errorSize, "no audio device");
        gMixer.Quit();
        OpenOwnDevice(nullptr, 0);   // MP3 may still play
        return false;
    }
    gOwner = kOwnerMixer;
    return true;
}

mpg123_ssize_t Mp3Read(void* handle, void* dst, size_t size) {
    return mpg123_ssize_t(RangeRead(static_cast<SFileRange*>(handle), dst, int64_t(size)));
}

off_t Mp3Seek(void* handle, off_t offset, int whence) {
    return off_t(RangeSeek(static_cast<SFileRange*>(handle), int64_t(offset), whence));
}

void FreeMp3(SSysMusic* music) {
    if (music->decoder) mpg123_delete(music->decoder);
    if (music->converter) SDL_FreeAudioStream(music->converter);
    fclose(music->range.file);
    delete music;
}

// Prepares an MP3 for decoding: the first frame gives its rate.
SSysMusic* OpenMp3(SSysMusic* music, char* error, int errorSize) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int   result = MPG123_OK;
    char  reason[128] = "";
    music->decoder = mpg123_new(nullptr, &result);
    if (music->decoder) {
        // 16-bit stereo at the file's own rate; tags are skipped, not kept.
        mpg123_param(music->decoder, MPG123_FLAGS,
                     MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_SKIP_ID3V2, 0.0);
        mpg123_format_none(music->decoder);
        const long* rates = nullptr;
        size_t      rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(music->decoder, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
        result = mpg123_replace_reader_handle(music->decoder, Mp3Read, Mp3Seek, nullptr);
        if (result == MPG123_OK) result = mpg123_open_handle(music->decoder, &music->range);
        int channels = 0, encoding = 0;
        if (result == MPG123_OK) result = mpg123_getformat(music->decoder, &music->rate, &channels, &encoding);
        if (result == MPG123_DONE)
            snprintf(reason, sizeof(reason), "no MPEG audio frame found");
        else if (result != MPG123_OK)
            snprintf(reason, sizeof(reason), "%s", mpg123_strerror(music->decoder));
    } else {
        snprintf(reason, sizeof(reason), "%s", mpg123_plain_strerror(result));
    }
    if (result == MPG123_OK) {
        music->converter = SDL_NewAudioStream(AUDIO_S16SYS, kChannels, int(music->rate), AUDIO_S16SYS, kChannels, kRate);
        if (!music->converter) snprintf(reason, sizeof(reason), "%s", SDL_GetError());
    }
    if (!music->converter) {
        if (error && errorSize > 0) snprintf(error, size_t(errorSize), "cannot decode: %s", reason);
        FreeMp3(music);
        return nullptr;
    }
    const off_t length = mpg123_length(music->decoder);
    music->duration = length > 0 ? double(length) / double(music->rate) : -1.0;
    return music;
}

// Prepares the music at range for the mixer, which owns the range from here.
SSysMusic* OpenMixed(const SFileRange& range, const unsigned char* head, int32_t headSize, char* error,
                     int errorSize) {
    if (!MixerOwnsDevice(error, errorSize)) {
        fclose(range.file);
        return nullptr;
    }
    SDL_RWops* stream = SDL_AllocRW();
    if (!stream) {
        fclose(range.file);
        Fail(error, errorSize, "no file stream");
        return nullptr;
    }
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->size = StreamSize;
    stream->seek = StreamSeek;
    stream->read = StreamRead;
    stream->write = StreamWrite;
    stream->close = StreamClose;
    stream->hidden.unknown.data1 = new SFileRange(range);
    Mix_Music* mixed = gMixer.LoadMUS_RW(stream, 1);
    if (!mixed) {
        // A file the mixer does not recognise ends in its last guess, the
        // module decoders, whose complaint would only mislead.
        if (HasMusicSignature(head, headSize))
            Fail(error, errorSize, "cannot decode");
        else if (error && errorSize > 0)
            snprintf(error, size_t(errorSize), "not a music file SDL_mixer can play");
        return nullptr;
    }
    return new SSysMusic{mixed, nullptr, nullptr, {}, 0, -1.0, false, 0, 0};
}

}  // namespace

bool Sys_AudioOpen(char* error, int errorSize) {
    if (gAudioOpen) return true;
    // A device given back earlier is closed properly before a new one opens:
    // the driver or the device may have changed since.
    if (gAudioResting) {
        CloseOwner();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        gAudioResting = false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(error, errorSize, "no audio driver");
    if (!OpenOwnDevice(error, errorSize)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    gAudioOpen = true;
    return true;
}

void Sys_AudioClose() {
    if (!gAudioOpen) return;
    Sys_MusicHalt();
    if (gOwner == kOwnerDevice) SDL_PauseAudioDevice(gDevice, 1);   // returns at once, unlike a close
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
    SFileRange range{file, offset, size, 0, -1, complemented};
    // The first bytes tell MP3 from the rest, and a damaged file of a known
    // kind from one of no kind.
    unsigned char head[4] = {};
    const int32_t headSize = int32_t(RangeRead(&range, head, sizeof(head)));
    range.position = 0;
    if (!IsMp3(head, headSize)) return OpenMixed(range, head, headSize, error, errorSize);
    return OpenMp3(new SSysMusic{nullptr, nullptr, nullptr, range, 0, -1.0, false, 0, 0}, error, errorSize);
}

void Sys_MusicClose(SSysMusic* music) {
    if (!music) return;
    if (music->mixed) {
        gMixer.FreeMusic(music->mixed);   // halts it first when it is playing
        delete music;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gMusicLock);
        if (gPlaying == music) gPlaying = nullptr;
    }
    FreeMp3(music);
}

bool Sys_MusicPlay(SSysMusic* music, char* error, int errorSize) {
    if (!music || !gAudioOpen) return false;
    if (music->mixed) {
        StopPlaying();
        gMixer.HookMusic(nullptr, nullptr);
        if (gMixer.PlayMusic(music->mixed, 1) != 0) return Fail(error, errorSize, "cannot play");
        return true;
    }
    if (gOwner == kOwnerMixer) {
        gMixer.HaltMusic();
        gMixer.HookMusic(PlayMusic, nullptr);
    }
    std::lock_guard<std::mutex> lock(gMusicLock);
    if (mpg123_seek(music->decoder, 0, SEEK_SET) < 0) {
        gPlaying = nullptr;
        if (error && errorSize > 0)
            snprintf(error, size_t(errorSize), "cannot play: %s", mpg123_strerror(music->decoder));
        return false;
    }
    SDL_AudioStreamClear(music->converter);
    music->decoded = false;
    music->framesIn = 0;
    music->framesOut = 0;
    gPlaying = music;
    return true;
}

void Sys_MusicHalt() {
    StopPlaying();
    if (gOwner == kOwnerMixer) gMixer.HaltMusic();
}

bool Sys_MusicIsPlaying() {
    if (!gAudioOpen) return false;
    {
        std::lock_guard<std::mutex> lock(gMusicLock);
        if (gPlaying) return true;
    }
    return gOwner == kOwnerMixer && gMixer.PlayingMusic() != 0;
}

double Sys_MusicPosition(SSysMusic* music) {
    if (!music) return -1.0;
    if (music->mixed) return gMixer.GetMusicPosition(music->mixed);
    std::lock_guard<std::mutex> lock(gMusicLock);
    return double(music->framesOut) / kRate;
}

double Sys_MusicDuration(SSysMusic* music) {
    if (!music) return -1.0;
    return music->mixed ? gMixer.MusicDuration(music->mixed) : music->duration;
}

const char* Sys_MusicTypeName(SSysMusic* music) {
    if (!music) return "unknown";
    if (!music->mixed) return "MP3";
    switch (gMixer.GetMusicType(music->mixed)) {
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

int Sys_MusicRender(SSysMusic* music, void* out, int bytes) {
    if (!music || music->mixed || !out || bytes < 0) return -1;
    std::lock_guard<std::mutex> lock(gMusicLock);
    if (gPlaying == music) return -1;
    return Render(music, static_cast<Uint8*>(out), bytes - bytes % kFrameBytes);
}
