#pragma once
// Music output: every SDL audio, MP3 decoder and SDL_mixer call lives here.
//
// One audio device is opened for the whole program (Sys_AudioOpen) and given
// back at its end (Sys_AudioClose). Music is decoded from a range of a file
// on disk (a whole file, or an entry inside a pack) that is read as it plays;
// nothing is written to the disk here. One piece of music plays at a time, on
// the device's own thread; these functions are called from the engine's
// thread only.
//
// MP3 (a file that begins with an ID3 tag or an MPEG audio frame) is decoded
// here with libmpg123 and played at the device's rate. Every other format goes
// to SDL_mixer, which is not linked: it is loaded the first time such music is
// opened, with its own decoders and their libraries, and then drives the
// device for the rest of the run (MP3 plays through it from then on). Which
// of those formats decode depends on the mixer's build: Ogg Vorbis, WAV and
// FLAC always; MIDI only where a synthesiser (a Timidity configuration or a
// SoundFont) is installed; none where the mixer is not installed. A failure
// returns false or null with the reason in the caller's error buffer.

#include <cstdint>

struct SSysMusic;  // one decoded piece of music

// Starts the audio subsystem and opens the output device (44,100 Hz, 16-bit
// stereo). The device and driver come from SDL ("SDL_AUDIODRIVER").
bool        Sys_AudioOpen(char* error, int errorSize);
// Halts the music at once and gives the device back; safe when nothing is
// open. Closing it through SDL would make the program wait for its audio
// thread to play out two buffers of silence (about 0.1 s), so the device
// stays open, silent, until the program ends (the system releases it then)
// or Sys_AudioOpen is called again (which closes it properly first).
void        Sys_AudioClose();

// Prepares size bytes at offset in the file at path for playing, read as the
// music plays (the file stays open until Sys_MusicClose), each byte
// complemented when complemented is set; a file that ends early ends the
// music there. Null with the reason in error on failure: "not a music file
// SDL_mixer can play" for bytes of no format the mixer knows, "no decoder
// for this kind of music" for music other than MP3 when the mixer cannot be
// loaded, "cannot decode: " and the decoder's reason for a damaged file.
SSysMusic*  Sys_MusicOpenFile(const char* path, int64_t offset, int64_t size, bool complemented, char* error,
                              int errorSize);
// Halts the music if it is the one playing, then frees it; null is ignored.
void        Sys_MusicClose(SSysMusic* music);
// Plays the music once from its start, replacing whatever was playing.
bool        Sys_MusicPlay(SSysMusic* music, char* error, int errorSize);
void        Sys_MusicHalt();
// True while music is playing (false once it has reached its end).
bool        Sys_MusicIsPlaying();
// Seconds from the start of the music to what is being played; -1 when the
// decoder cannot tell.
double      Sys_MusicPosition(SSysMusic* music);
// Length of the music in seconds; -1 when the decoder cannot tell.
double      Sys_MusicDuration(SSysMusic* music);
// The decoder's kind: "WAV", "MOD", "MIDI", "OGG", "MP3", "FLAC", "OPUS" or "unknown".
const char* Sys_MusicTypeName(SSysMusic* music);

// For checks of the decoder: decodes the next bytes (at most) of an MP3 that
// is not playing into out as the device would play it (44,100 Hz 16-bit
// stereo), from its start after Sys_MusicOpenFile. The count written: fewer
// than asked, down to 0, at the music's end; -1 for music the mixer decodes
// or music that is playing.
int         Sys_MusicRender(SSysMusic* music, void* out, int bytes);
