#include "content/soundtrack.h"

#include <lame/lame.h>

#include <cmath>
#include <cstdio>

#include "content/noise.h"
#include "engine/core/math.h"

namespace {

constexpr int kTable = 4096;

// One cycle of a soft, band-limited saw (its harmonics roll off like a gentle low-pass).
struct SWaveTable {
    float samples[kTable + 1];
    explicit SWaveTable(float brightness) {
        for (int i = 0; i <= kTable; ++i) {
            double phase = 2 * kPi * double(i) / kTable, v = 0;
            for (int n = 1; n <= 24; ++n) v += std::sin(phase * n) / n * std::exp(-double(n) / brightness);
            samples[i] = float(v);
        }
        float peak = 0;
        for (float s : samples) peak = std::fmax(peak, std::fabs(s));
        for (float& s : samples) s /= peak;
    }
    float At(double phase) const {   // phase in cycles
        double p = (phase - std::floor(phase)) * kTable;
        int i = int(p);
        float f = float(p - i);
        return samples[i] + (samples[i + 1] - samples[i]) * f;
    }
};

float NoteFrequency(int midi) { return 440.0f * std::pow(2.0f, float(midi - 69) / 12.0f); }

// The loop as a ring: everything written past its end comes round to the start.
struct SRing {
    std::vector<float> left, right;
    SRing() : left(kSoundSamples), right(kSoundSamples) {}
    void Add(int64_t i, float l, float r) {
        size_t k = size_t(((i % kSoundSamples) + kSoundSamples) % kSoundSamples);
        left[k] += l;
        right[k] += r;
    }
};

// Equal-power pan, -1 left .. 1 right.
void Pan(float pan, float& l, float& r) {
    float a = (pan + 1) * 0.25f * kPi;
    l = std::cos(a);
    r = std::sin(a);
}

void Pad(SRing& ring, const SWaveTable& table, int64_t start, int64_t length, int midi, float gain, float pan) {
    const float attack = 2.2f * kSoundRate, release = 3.0f * kSoundRate;
    const int64_t total = length + int64_t(release);
    const float detune[3] = {-0.0035f, 0.0f, 0.0041f};
    double phase[3] = {0.13, 0.57, 0.81};
    float freq = NoteFrequency(midi);
    float l, r;
    Pan(pan, l, r);
    for (int64_t i = 0; i < total; ++i) {
        float env = i < attack ? std::sin(0.5f * kPi * float(i) / attack) : 1.0f;
        if (i > length) env *= std::exp(-3.0f * float(i - length) / release) * (1.0f - float(i - length) / release);
        // A slow swell keeps the chord breathing.
        env *= 0.85f + 0.15f * std::sin(2 * kPi * float(i) / (5.3f * kSoundRate) + float(midi));
        float v = 0;
        for (int k = 0; k < 3; ++k) {
            phase[k] += freq * (1 + detune[k]) / kSoundRate;
            v += table.At(phase[k]);
        }
        v *= env * gain / 3;
        ring.Add(start + i, v * l, v * r);
    }
}

// A bell-like pluck: a few inharmonic partials, each dying away at its own pace.
void Bell(SRing& ring, int64_t start, int midi, float gain, float pan) {
    static const float kPartials[5][3] = {{1.0f, 1.0f, 2.2f}, {2.0f, 0.45f, 1.3f}, {3.01f, 0.2f, 0.8f},
                                          {4.2f, 0.12f, 0.5f}, {5.43f, 0.06f, 0.35f}};
    const int64_t length = int64_t(3.5f * kSoundRate);
    float freq = NoteFrequency(midi);
    float l, r;
    Pan(pan, l, r);
    for (int64_t i = 0; i < length; ++i) {
        float t = float(i) / kSoundRate;
        float v = 0;
        for (const auto& p : kPartials) v += p[1] * std::exp(-t / p[2]) * std::sin(2 * kPi * freq * p[0] * t);
        float onset = Clamp01(t / 0.004f);
        float tail = 1.0f - SmoothStep(3.0f, 3.5f, t);
        v *= gain * onset * tail;
        ring.Add(start + i, v * l, v * r);
    }
}

// A bird far away: a few quick chirps sweeping down, with a flutter.
void Bird(SRing& ring, CRandom& random, int64_t start, float gain) {
    float pan = random.Unit() < 0.5f ? random.Range(-0.9f, -0.55f) : random.Range(0.55f, 0.9f);
    float l, r;
    Pan(pan, l, r);
    int chirps = 3 + random.Below(4);
    float high = random.Range(3400, 5200), low = high * random.Range(0.55f, 0.75f);
    int64_t at = start;
    for (int c = 0; c < chirps; ++c) {
        int64_t length = int64_t(random.Range(0.06f, 0.14f) * kSoundRate);
        double phase = 0;
        float flutter = random.Range(25, 55);
        for (int64_t i = 0; i < length; ++i) {
            float t = float(i) / float(length);
            float f = high + (low - high) * t + 220 * std::sin(2 * kPi * flutter * float(i) / kSoundRate);
            phase += f / kSoundRate;
            float env = std::sin(kPi * t);
            float v = gain * env * env * float(std::sin(2 * kPi * phase));
            ring.Add(at + i, v * l, v * r);
        }
        at += length + int64_t(random.Range(0.04f, 0.12f) * kSoundRate);
    }
}

// A small room and a longer hall: parallel damped combs into two all-passes.
class CReverb {
public:
    explicit CReverb(int offset) {
        const int combs[4] = {1557, 1617, 1491, 1422}, passes[2] = {556, 441};
        for (int i = 0; i < 4; ++i) comb[i].assign(size_t(combs[i] * 2 + offset), 0.0f);
        for (int i = 0; i < 2; ++i) pass[i].assign(size_t(passes[i] + offset), 0.0f);
    }
    float Process(float in) {
        float out = 0;
        for (int i = 0; i < 4; ++i) {
            std::vector<float>& d = comb[i];
            float y = d[combAt[i]];
            store[i] = y * 0.72f + store[i] * 0.28f;   // damping
            d[combAt[i]] = in + store[i] * 0.86f;
            combAt[i] = (combAt[i] + 1) % d.size();
            out += y;
        }
        out *= 0.25f;
        for (int i = 0; i < 2; ++i) {
            std::vector<float>& d = pass[i];
            float b = d[passAt[i]];
            float y = -out * 0.5f + b;
            d[passAt[i]] = out + b * 0.5f;
            passAt[i] = (passAt[i] + 1) % d.size();
            out = y;
        }
        return out;
    }

private:
    std::vector<float> comb[4], pass[2];
    size_t combAt[4] = {0, 0, 0, 0}, passAt[2] = {0, 0};
    float store[4] = {0, 0, 0, 0};
};

}  // namespace

std::vector<float> SynthesiseSoundtrack(unsigned seed) {
    CRandom random(seed);
    SRing ring;
    const SWaveTable pad(3.0f);
    // D major: I vi IV V, then I iii IV I in every third cycle.
    static const int kChordsA[4][4] = {{50, 57, 62, 66}, {47, 54, 59, 62}, {43, 50, 55, 59}, {45, 52, 57, 61}};
    static const int kChordsB[4][4] = {{50, 57, 62, 66}, {42, 49, 54, 57}, {43, 50, 55, 59}, {50, 57, 62, 66}};
    const int64_t chordLength = 8 * int64_t(kBeatSamples);
    const int cycles = kSoundBeats / 32;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const int (*chords)[4] = cycle % 3 == 2 ? kChordsB : kChordsA;
        for (int c = 0; c < 4; ++c) {
            int64_t start = (int64_t(cycle) * 4 + c) * chordLength;
            for (int n = 0; n < 4; ++n) {
                float pan = -0.45f + 0.3f * float(n);
                Pad(ring, pad, start, chordLength, chords[c][n], 0.16f, pan);
            }
            Pad(ring, pad, start, chordLength, chords[c][0] - 12, 0.2f, 0.0f);   // the bass, an octave down
        }
    }
    // The melody: chord tones and passing notes of the D major pentatonic,
    // in two-bar phrases that come and go.
    static const int kScale[] = {62, 64, 66, 69, 71, 74, 76, 78, 81};
    const int scaleSize = int(sizeof(kScale) / sizeof(kScale[0]));
    int position = 4;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        bool playing = cycle == 1 || cycle == 2 || cycle == 4 || cycle == 5;
        if (!playing) continue;
        for (int phrase = 0; phrase < 4; ++phrase) {
            if (random.Unit() < 0.25f) continue;   // a phrase left out now and then
            int64_t beat = (int64_t(cycle) * 32 + phrase * 8);
            int notes = 3 + random.Below(3);
            int64_t at = beat;
            for (int n = 0; n < notes && at < beat + 7; ++n) {
                position += random.Below(5) - 2;
                position = position < 0 ? 1 : (position >= scaleSize ? scaleSize - 2 : position);
                Bell(ring, at * kBeatSamples, kScale[position], 0.11f, random.Range(-0.3f, 0.3f));
                at += random.Unit() < 0.6f ? 1 : 2;
            }
        }
    }
    // Birds now and then, far off to either side.
    for (int64_t at = int64_t(random.Range(3, 9) * kSoundRate); at < kSoundSamples;
         at += int64_t(random.Range(9, 22) * kSoundRate)) {
        Bird(ring, random, at, 0.035f);
    }

    // Reverb over two laps of the loop; the second lap's output is kept, so
    // the tails of the end ring on into the start.
    CReverb left(0), right(23);
    std::vector<float> out(size_t(kSoundSamples) * 2);
    for (int lap = 0; lap < 2; ++lap) {
        for (size_t i = 0; i < size_t(kSoundSamples); ++i) {
            float l = ring.left[i], r = ring.right[i];
            float wl = left.Process(l * 0.7f + r * 0.3f), wr = right.Process(r * 0.7f + l * 0.3f);
            if (lap == 1) {
                out[2 * i] = l + 0.35f * wl;
                out[2 * i + 1] = r + 0.35f * wr;
            }
        }
    }
    // A quiet room: about -20 dB of average level, peaks kept well below full scale.
    double sum = 0;
    float peak = 0;
    for (float s : out) {
        sum += double(s) * s;
        peak = std::fmax(peak, std::fabs(s));
    }
    float rms = float(std::sqrt(sum / double(out.size())));
    float gain = std::fmin(0.1f / std::fmax(rms, 1e-6f), 0.6f / std::fmax(peak, 1e-6f));
    for (float& s : out) s *= gain;
    return out;
}

std::vector<uint8_t> EncodeMp3(const std::vector<float>& stereo) {
    std::vector<uint8_t> bytes;
    lame_global_flags* lame = lame_init();
    if (!lame) return bytes;
    lame_set_in_samplerate(lame, kSoundRate);
    lame_set_out_samplerate(lame, kSoundRate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 160);
    lame_set_quality(lame, 7);
    // The header frame records the encoder's delay and padding, so decoders can play the loop gaplessly.
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return bytes;
    }
    const int samples = int(stereo.size() / 2);
    const int chunk = 8192;
    std::vector<float> l(chunk), r(chunk);
    std::vector<unsigned char> buffer(size_t(1.25 * chunk + 7200));
    for (int at = 0; at < samples; at += chunk) {
        int n = std::min(chunk, samples - at);
        for (int i = 0; i < n; ++i) {
            l[size_t(i)] = stereo[size_t(at + i) * 2];
            r[size_t(i)] = stereo[size_t(at + i) * 2 + 1];
        }
        int got = lame_encode_buffer_ieee_float(lame, l.data(), r.data(), n, buffer.data(), int(buffer.size()));
        if (got < 0) {
            bytes.clear();
            lame_close(lame);
            return bytes;
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    int got = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
    if (got > 0) bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    // The tag frame was reserved at the start; fill it in now that the stream is complete.
    std::vector<unsigned char> tag(4096);
    size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= bytes.size()) std::copy(tag.begin(), tag.begin() + long(tagSize), bytes.begin());
    lame_close(lame);
    return bytes;
}

std::vector<uint8_t> MakeSoundtrack(unsigned seed) { return EncodeMp3(SynthesiseSoundtrack(seed)); }
