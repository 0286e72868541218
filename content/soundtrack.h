#pragma once
// The garden's soundtrack: a calm piece in D major, synthesised from the seed
// and encoded as MP3. The piece loops: the last phrase's tails, and the
// reverb's, run on into the first, so the repeat has no seam.

#include <cstdint>
#include <vector>

constexpr int kSoundRate = 44100;
constexpr int kBeatSamples = 40320;   // 65.6 beats a minute; 35 MP3 frames of 1152 samples
constexpr int kSoundBeats = 192;      // six cycles of four chords of eight beats
constexpr int kSoundSamples = kBeatSamples * kSoundBeats;

// Interleaved stereo samples of one loop, -1..1.
std::vector<float> SynthesiseSoundtrack(unsigned seed);
// The loop encoded with a gapless header (encoder delay and padding recorded).
std::vector<uint8_t> EncodeMp3(const std::vector<float>& stereo);
std::vector<uint8_t> MakeSoundtrack(unsigned seed);
