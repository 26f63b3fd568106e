/** @file sounds.cpp  Synthesis of the effects from oscillators, filtered noise and
 *  envelopes. Every effect starts and ends at silence and peaks below full scale. */
#include "sounds.h"

#include "raster.h"
#include "resource_ids.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRate = 16000.0f;

using Buffer = std::vector<float>;

/** A sine oscillator that follows a changing frequency without phase jumps. */
class Oscillator {
  public:
    float sine(float hz)
    {
        const float v = std::sin(phase_);
        advance(hz);
        return v;
    }
    /** A band-limited-ish saw: a few harmonics, enough for a buzzy tone at low pitch. */
    float saw(float hz, int harmonics)
    {
        float v = 0.0f;
        for (int k = 1; k <= harmonics && k * hz < kRate * 0.45f; ++k)
            v += std::sin(phase_ * k) / static_cast<float>(k);
        advance(hz);
        return v * 0.6f;
    }

  private:
    void advance(float hz)
    {
        phase_ += 2.0f * kPi * hz / kRate;
        if (phase_ > 2.0f * kPi) phase_ -= 2.0f * kPi;
    }
    float phase_ = 0.0f;
};

/** Chamberlin state-variable filter; cutoff clamped to keep it stable. */
class Filter {
  public:
    explicit Filter(float damping = 0.5f) : q_(damping) {}
    /** Returns the band-pass output; low() and high() give the other two. */
    float band(float in, float hz)
    {
        const float f = 2.0f * std::sin(kPi * std::clamp(hz, 20.0f, 3000.0f) / kRate);
        low_ += f * band_;
        high_ = in - low_ - q_ * band_;
        band_ += f * high_;
        return band_;
    }
    float low() const { return low_; }
    float high() const { return high_; }

  private:
    float q_;
    float low_ = 0, band_ = 0, high_ = 0;
};

float noise(Lcg& rng) { return rng.uniform() * 2.0f - 1.0f; }

/** Scales to the given peak (fraction of full scale), ramps both ends to silence and
 *  converts to unsigned 8-bit samples around 128. */
std::vector<uint8_t> finish(Buffer b, float peak, int fadeIn, int fadeOut)
{
    const int n = static_cast<int>(b.size());
    fadeIn = std::max(fadeIn, 40); // at least 2.5 ms: a gentle onset, no click
    for (int i = 0; i < n; ++i) {
        float g = 1.0f;
        if (i < fadeIn) g = smoothstep(0.0f, 1.0f, static_cast<float>(i) / fadeIn);
        if (i >= n - fadeOut) g *= smoothstep(0.0f, 1.0f, static_cast<float>(n - 1 - i) / fadeOut);
        b[static_cast<size_t>(i)] *= g;
    }
    float top = 1e-6f;
    for (float v : b)
        top = std::max(top, std::fabs(v));
    std::vector<uint8_t> out(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        const long s = 128 + std::lround(b[i] / top * peak * 127.0f);
        out[i] = static_cast<uint8_t>(std::clamp(s, 1L, 255L));
    }
    return out;
}

float t(int i) { return static_cast<float>(i) / kRate; }

/** 109: a metallic ping: inharmonic partials ringing down after a tiny strike. */
std::vector<uint8_t> ping(int n)
{
    Buffer b(static_cast<size_t>(n));
    const float freq[4] = {1760.0f, 2637.0f, 3951.0f, 5120.0f};
    const float decay[4] = {0.060f, 0.045f, 0.030f, 0.018f};
    const float level[4] = {1.0f, 0.6f, 0.4f, 0.25f};
    Oscillator osc[4];
    Lcg rng(109);
    for (int i = 0; i < n; ++i) {
        float v = 0.0f;
        for (int k = 0; k < 4; ++k)
            v += level[k] * osc[k].sine(freq[k]) * std::exp(-t(i) / decay[k]);
        v += noise(rng) * 0.5f * std::exp(-t(i) / 0.003f);
        b[static_cast<size_t>(i)] = v;
    }
    return finish(b, 0.85f, 8, 120);
}

/** 125: a coil charging: a buzzing tone rising in pitch with a mains-like flutter. */
std::vector<uint8_t> whine(int n)
{
    Buffer b(static_cast<size_t>(n));
    Oscillator tone, flutter, shimmer;
    Lcg rng(125);
    Filter hiss(0.7f);
    const float len = t(n);
    for (int i = 0; i < n; ++i) {
        const float u = t(i) / len;
        const float hz = 180.0f * std::pow(5.0f, u);
        const float am = 0.75f + 0.25f * flutter.sine(60.0f + 40.0f * u);
        float v = tone.saw(hz, 12) * am + 0.3f * shimmer.sine(hz * 2.01f);
        v += 0.25f * hiss.band(noise(rng), hz * 3.0f) * u;
        const float env = smoothstep(0.0f, 0.12f, u) * (0.6f + 0.4f * u);
        b[static_cast<size_t>(i)] = v * env;
    }
    return finish(b, 0.7f, 80, 400);
}

/** 134: an orb hitting the ball: a low thud with a falling pitch under a short zap. */
std::vector<uint8_t> zapThud(int n)
{
    Buffer b(static_cast<size_t>(n));
    Oscillator body, zap;
    Lcg rng(134);
    Filter crack(0.4f);
    float bodyPhaseHz = 150.0f;
    for (int i = 0; i < n; ++i) {
        const float s = t(i);
        bodyPhaseHz = 42.0f + 120.0f * std::exp(-s / 0.05f);
        float v = 1.1f * body.sine(bodyPhaseHz) * std::exp(-s / 0.14f);
        const float zapHz = 200.0f + 1400.0f * std::exp(-s / 0.04f);
        const float square = zap.sine(zapHz) > 0 ? 1.0f : -1.0f;
        v += 0.35f * square * std::exp(-s / 0.05f);
        v += 0.5f * crack.band(noise(rng), 1800.0f) * std::exp(-s / 0.03f);
        b[static_cast<size_t>(i)] = v;
    }
    return finish(b, 0.92f, 12, 300);
}

/** 139: the ball bursting: a roaring noise burst, a falling rumble and crackles that
 *  thin out as it dies away. */
std::vector<uint8_t> explosion(int n)
{
    Buffer b(static_cast<size_t>(n));
    Oscillator rumble;
    Lcg rng(139);
    Filter roar(0.9f), crackTone(0.3f);
    for (int i = 0; i < n; ++i) {
        const float s = t(i);
        const float cutoff = 200.0f + 2600.0f * std::exp(-s / 0.12f);
        roar.band(noise(rng), cutoff);
        float v = 1.2f * roar.low() * std::exp(-s / 0.35f);
        v += 0.7f * rumble.sine(38.0f + 50.0f * std::exp(-s / 0.2f)) * std::exp(-s / 0.3f);
        // Sparse crackles whose rate falls over time.
        const float rate = 0.02f * std::exp(-s / 0.3f) + 0.002f;
        float crack = 0.0f;
        if (rng.uniform() < rate)
            crack = (rng.uniform() < 0.5f ? -1.0f : 1.0f) * rng.range(0.5f, 1.0f);
        v += 0.9f * crackTone.band(crack * 6.0f, 2400.0f);
        b[static_cast<size_t>(i)] = v * smoothstep(0.0f, 0.004f, s);
    }
    return finish(b, 0.95f, 16, 1200);
}

/** 142: a bright two-note blip for choosing something. */
std::vector<uint8_t> blip(int n)
{
    Buffer b(static_cast<size_t>(n));
    Oscillator osc, overtone;
    for (int i = 0; i < n; ++i) {
        const float s = t(i);
        const float hz = s < 0.045f ? 1318.5f : 1975.5f;
        float v = osc.sine(hz) + 0.25f * overtone.sine(hz * 2.0f);
        v *= std::exp(-std::fmod(s, 0.045f) / 0.05f) * (s < 0.045f ? 0.8f : 1.0f);
        b[static_cast<size_t>(i)] = v;
    }
    return finish(b, 0.7f, 16, 200);
}

/** 140: a short dry tick for moving a cursor. */
std::vector<uint8_t> tick(int n)
{
    Buffer b(static_cast<size_t>(n));
    Oscillator osc;
    Lcg rng(140);
    Filter click(0.5f);
    for (int i = 0; i < n; ++i) {
        const float s = t(i);
        float v = osc.sine(2600.0f) * std::exp(-s / 0.009f);
        v += 0.6f * click.band(noise(rng), 2800.0f) * std::exp(-s / 0.004f);
        b[static_cast<size_t>(i)] = v;
    }
    return finish(b, 0.6f, 4, 240);
}

/** 141: the carousel turning: air swept past in a rising and falling band of noise,
 *  over a motor hum and the ratchet of its gears. */
std::vector<uint8_t> whoosh(int n)
{
    Buffer b(static_cast<size_t>(n));
    Oscillator motor, motor2;
    Lcg rng(141);
    Filter air(0.6f), gear(0.25f);
    const float len = t(n);
    for (int i = 0; i < n; ++i) {
        const float s = t(i), u = s / len;
        const float swell = std::sin(kPi * std::pow(u, 0.8f));
        const float centre = 300.0f + 1500.0f * swell;
        float v = 1.3f * air.band(noise(rng), centre) * swell * swell;
        const float hz = 55.0f + 45.0f * swell;
        v += 0.25f * (motor.saw(hz, 6) + 0.5f * motor2.sine(hz * 2.0f)) * (0.3f + 0.7f * swell);
        // Ratchet clicks, quicker in the middle of the turn.
        const float clickRate = 10.0f + 22.0f * swell;
        const float phase = std::fmod(s * clickRate, 1.0f);
        const float clickEnv = std::exp(-phase / 0.04f);
        v += 0.35f * gear.band(noise(rng) * clickEnv, 1400.0f) * (0.4f + 0.6f * swell);
        b[static_cast<size_t>(i)] = v;
    }
    return finish(b, 0.75f, 200, 1600);
}

/** 143: a coil discharging: a snarling electric buzz torn up by crackles, dying down. */
std::vector<uint8_t> discharge(int n)
{
    Buffer b(static_cast<size_t>(n));
    Oscillator buzz, sub;
    Lcg rng(143);
    Filter fizz(0.35f);
    float gate = 1.0f;
    for (int i = 0; i < n; ++i) {
        const float s = t(i);
        if (i % 80 == 0) gate = rng.uniform() < 0.75f ? 1.0f : 0.25f; // the arc flickers
        const float hz = 118.0f - 30.0f * s;
        float v = buzz.saw(hz, 24) * (0.6f + 0.4f * noise(rng)) * gate;
        v += 0.4f * sub.sine(hz * 0.5f);
        v += 0.8f * fizz.band(noise(rng), 2200.0f) * gate;
        b[static_cast<size_t>(i)] = v * std::exp(-s / 0.22f) * smoothstep(0.0f, 0.006f, s);
    }
    return finish(b, 0.9f, 16, 600);
}

/** 145: a plasma bolt leaving the muzzle: a falling frequency-modulated sweep. */
std::vector<uint8_t> plasmaShot(int n)
{
    Buffer b(static_cast<size_t>(n));
    Oscillator carrier, modulator;
    Lcg rng(145);
    Filter hiss(0.5f);
    for (int i = 0; i < n; ++i) {
        const float s = t(i);
        const float hz = 260.0f + 1500.0f * std::exp(-s / 0.05f);
        const float mod = modulator.sine(hz * 1.5f) * 2.2f * std::exp(-s / 0.08f);
        float v = carrier.sine(hz * (1.0f + 0.15f * mod));
        v += 0.35f * hiss.band(noise(rng), 2400.0f) * std::exp(-s / 0.02f);
        b[static_cast<size_t>(i)] = v * std::exp(-s / 0.08f);
    }
    return finish(b, 0.8f, 8, 300);
}

} // namespace

std::vector<Sound> makeSounds()
{
    return {
        {WaveDeflect, "deflect", ping(2218)},    {WaveArm, "arm", whine(9717)},
        {WaveBallHit, "ballHit", zapThud(6313)}, {WaveExplosion, "explosion", explosion(12462)},
        {WaveTick, "tick", tick(833)},           {WaveTurn, "turn", whoosh(19361)},
        {WaveSelect, "select", blip(1823)},      {WaveDischarge, "discharge", discharge(6650)},
        {WaveFire, "fire", plasmaShot(3364)},
    };
}

} // namespace assetgen
