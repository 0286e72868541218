// Music on Windows is not built yet: opening the device fails with a reason
// that the music player writes to the log once, and the run goes on in
// silence, as on a machine without a sound device.
#include "engine/platform/sys_audio.h"

#include <cstdio>

namespace {

void Say(char* error, int errorSize, const char* text) {
    if (error && errorSize > 0) snprintf(error, size_t(errorSize), "%s", text);
}

constexpr const char* kAbsent = "music is not part of the Windows build yet";

}  // namespace

bool Sys_AudioOpen(char* error, int errorSize) {
    Say(error, errorSize, kAbsent);
    return false;
}

void Sys_AudioClose() {}

SSysMusic* Sys_MusicOpenFile(const char*, int64_t, int64_t, bool, char* error, int errorSize) {
    Say(error, errorSize, kAbsent);
    return nullptr;
}

void Sys_MusicClose(SSysMusic*) {}

bool Sys_MusicPlay(SSysMusic*, char* error, int errorSize) {
    Say(error, errorSize, kAbsent);
    return false;
}

void Sys_MusicHalt() {}

bool Sys_MusicIsPlaying() { return false; }

double Sys_MusicPosition(SSysMusic*) { return -1; }

double Sys_MusicDuration(SSysMusic*) { return -1; }

const char* Sys_MusicTypeName(SSysMusic*) { return "unknown"; }

int Sys_MusicRender(SSysMusic*, void*, int) { return -1; }
