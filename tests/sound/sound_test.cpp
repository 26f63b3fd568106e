/** @file sound_test.cpp  The effects on the wave-output device: the device format, the
 *  RIFF walk of load, queueing, reset, the shutdown order and the device volume. */
#include "base/byte_order.h"
#include "sound/sound.h"

#include "platform/headless/headless.h"
#include "platform/resources.h"
#include "support/wave_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::makeWave;

// Writes `v` over four bytes in little-endian order, the order RIFF sizes use, so 102 at 54
// becomes 102, 0, 0, 0. It does not check the range: `at` + 4 must not pass the end of `b`.
void patch32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

/** Nine fixture effects installed as the resource table. */
class SoundDevice : public ::testing::Test {
  protected:
    // Wave i has 100 + i samples, each of value i + 1, so a test can tell from a length or a
    // single byte which effect it got. Odd counts also bring in the pad byte.
    void SetUp() override
    {
        headless::reset();
        for (int i = 0; i < 9; ++i)
            waves[i] = makeWave(static_cast<uint32_t>(100 + i), static_cast<uint8_t>(i + 1),
                                i == 0 ? 22050 : 16000);
        install();
    }

    // Runs after tests that closed the sound themselves too, so closeSound must bear a second
    // call. The embedded table goes back in because the fixture's table points into vectors that
    // die with this object.
    void TearDown() override
    {
        closeSound();
        useEmbeddedResources();
    }

    // table() takes the address and size of each vector as they are now, so a test that resizes a
    // wave must install again.
    void install() { setResourceTable(resources.table()); }

    testsupport::WaveResources resources;
    // Bound to a member of `resources`, which must therefore stay declared before it.
    std::array<std::vector<uint8_t>, 9>& waves = resources.waves;
};

TEST_F(SoundDevice, OpenLoadsEveryEffectAtItsDataChunkAndQueuesItsSamples)
{
    openSound();
    ASSERT_TRUE(headless::waveDeviceOpen());
    ASSERT_NE(soundDevice, nullptr);
    for (int i = 0; i < 9; ++i) {
        const SoundEffect& e = soundEffects[i];
        ASSERT_NE(e.data, nullptr) << i;
        EXPECT_EQ(e.device, soundDevice);
        // 58 is 12 bytes of RIFF header, 26 of fmt chunk, 12 of fact chunk and 8 of data chunk
        // header.
        EXPECT_EQ(e.header.data, e.data + 58) << i;
        EXPECT_EQ(e.header.length, 100u + i);
        EXPECT_EQ(e.header.data[0], i + 1); // a copy of this effect's own samples
        EXPECT_NE(e.data, waves[i].data());
        EXPECT_EQ(waveIdOfSamples(e.header.data), kSoundWaveIds[i]);
    }
    EXPECT_EQ(waveIdOfSamples(nullptr), -1);
    // The start of the loaded file is not the start of its samples, so it has no id either.
    EXPECT_EQ(waveIdOfSamples(soundEffects[0].data), -1);

    // SoundFire is the ninth effect: WAVE 145 with 100 + 8 = 108 samples. A reset is logged as an
    // entry with null data, which makes four entries from three effects.
    playEffect(SoundFire);
    playEffect(SoundTick);
    stopSound();
    playEffect(SoundTurn);
    const auto log = headless::takeSoundLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(waveIdOfSamples(log[0].data), 145);
    EXPECT_EQ(log[0].length, 108u);
    EXPECT_EQ(waveIdOfSamples(log[1].data), 140);
    EXPECT_EQ(log[2].data, nullptr); // the reset
    EXPECT_EQ(waveIdOfSamples(log[3].data), 141);
}

TEST_F(SoundDevice, CloseStopsReleasesAndClosesTheDevice)
{
    openSound();
    // Empties the log, so that the one entry checked below comes from closeSound.
    headless::takeSoundLog();
    closeSound();
    const auto log = headless::takeSoundLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].data, nullptr);
    EXPECT_FALSE(headless::waveDeviceOpen());
    EXPECT_EQ(soundDevice, nullptr);
    for (const SoundEffect& e : soundEffects) {
        EXPECT_EQ(e.data, nullptr);
        EXPECT_EQ(e.header.data, nullptr);
        EXPECT_EQ(e.header.flags & kWaveHeaderPrepared, 0u);
    }
}

TEST_F(SoundDevice, WithoutADeviceTheGameIsSilent)
{
    headless::setWaveDeviceCount(0);
    openSound();
    EXPECT_FALSE(headless::waveDeviceOpen());
    EXPECT_EQ(soundDevice, nullptr);
    playEffect(SoundSelect);
    stopSound();
    // With a device open this would set 200 * 200 = 40000; without one the headless volume stays
    // 0.
    setDeviceVolume(200);
    EXPECT_TRUE(headless::takeSoundLog().empty());
    EXPECT_EQ(headless::deviceVolume(), 0u);
}

TEST_F(SoundDevice, AMissingOrTooShortFirstEffectLeavesTheDeviceClosed)
{
    // The device takes its format from the first effect. The fmt fields run from 20 to 36, so 30
    // bytes cut them short, while the other effects still load without a device.
    waves[0].resize(30); // the format fields end at 36
    install();
    openSound();
    EXPECT_FALSE(headless::waveDeviceOpen());
    EXPECT_EQ(soundEffects[0].data, nullptr); // and that resource itself loads nothing
    EXPECT_NE(soundEffects[1].data, nullptr);
}

TEST_F(SoundDevice, AnEffectWithoutAResourceLoadsNothingAndPlaysNothing)
{
    setResourceTable(resources.table(8)); // WAVE 145 is missing
    openSound();
    EXPECT_EQ(soundEffects[SoundFire].data, nullptr);
    playEffect(SoundFire);
    EXPECT_TRUE(headless::takeSoundLog().empty());
}

struct WaveCase {
    const char* name;
    void (*edit)(std::vector<uint8_t>&);
    bool loads;
    // Counted from the start of the loaded copy; it and `length` are compared only when `loads` is
    // true.
    size_t sampleOffset;
    uint32_t length;
};

// Each edit starts from a fresh wave of 101 samples: 58 bytes before them and a pad byte after,
// 160 in all.
const WaveCase kWaveCases[] = {
    {"as stored", [](std::vector<uint8_t>&) {}, true, 58, 101},
    {"data claims one byte more than there is",
     [](std::vector<uint8_t>& b) {
         // With the pad byte left in, a claim of 102 bytes would just fit the file.
         b.pop_back(); // drop the pad byte
         patch32(b, 54, 102);
     },
     false, 0, 0},
    {"data claims 4 GB", [](std::vector<uint8_t>& b) { patch32(b, 54, 0xFFFFFFFFu); }, false, 0, 0},
    {"fmt claims to run past the end", [](std::vector<uint8_t>& b) { patch32(b, 16, 5000); }, false,
     0, 0},
    {"fact claims 4 GB", [](std::vector<uint8_t>& b) { patch32(b, 42, 0xFFFFFFF0u); }, false, 0, 0},
    {"no data chunk", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 50, "junk", 4); }, false,
     0, 0},
    {"cut inside the data chunk's header", [](std::vector<uint8_t>& b) { b.resize(55); }, false, 0,
     0},
    {"not RIFF", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "RIFX", 4); }, false, 0, 0},
    {"not WAVE", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "AVI ", 4); }, false, 0,
     0},
    {"only the RIFF header", [](std::vector<uint8_t>& b) { b.resize(12); }, false, 0, 0},
    {"empty data chunk at the very end",
     [](std::vector<uint8_t>& b) {
         // Ends the file right after the data header. A size of 0 is still a valid chunk, so the
         // load succeeds with length 0.
         b.resize(58);
         patch32(b, 54, 0);
     },
     true, 58, 0},
    {"odd fact chunk followed by its pad byte",
     [](std::vector<uint8_t>& b) {
         // fact of 5 bytes + pad: data moves 2 bytes on
         patch32(b, 42, 5);
         // The fact body now fills 46 to 50 and its pad is at 51, so "data" starts at 52 and the
         // samples at 60. A walk that ignored the padding would look for the chunk at 51.
         b.insert(b.begin() + 50, {0, 0});
     },
     true, 60, 101},
};

class LoadWave : public SoundDevice, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(LoadWave, FindsTheSamplesOrLoadsNothing)
{
    const WaveCase& c = GetParam();
    std::vector<uint8_t> bytes = makeWave(101, 0x80);
    c.edit(bytes);
    // Made after the edit, which may move or shrink the bytes it points to.
    const ResourceEntry entry{125, ResourceType::Wave, bytes.data(), bytes.size()};
    setResourceTable(ResourceTable{&entry, 1});
    SoundEffect effect;
    // The device is null here: finding the samples does not depend on an open one.
    EXPECT_EQ(load(effect, 125, nullptr), c.loads);
    if (c.loads) {
        ASSERT_NE(effect.data, nullptr);
        EXPECT_EQ(effect.header.data, effect.data + c.sampleOffset);
        EXPECT_EQ(effect.header.length, c.length);
    } else {
        EXPECT_EQ(effect.data, nullptr);
        EXPECT_EQ(effect.header.data, nullptr);
        EXPECT_EQ(effect.header.length, 0u);
    }
    // Also runs after a failed load, so release must accept an effect that holds nothing.
    release(effect);
    EXPECT_EQ(effect.data, nullptr);
}

// GoogleTest allows only letters, digits and underscores in these names, so "not RIFF" becomes
// not_RIFF. Case names must still differ after that change.
INSTANTIATE_TEST_SUITE_P(Chunks, LoadWave, ::testing::ValuesIn(kWaveCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST_F(SoundDevice, DeviceVolumeIsTheSquareOfVolumeUpTo65535)
{
    // 255 squared is 65025 and fits; 256 squared is 65536, one over the limit, and is cut to
    // 65535. The square of 46341 is the first to exceed a signed 32-bit integer, so the product
    // needs a wider type; the sign drops out.
    const struct {
        int32_t volume;
        uint32_t device;
    } cases[] = {
        {1, 1}, {128, 16384}, {255, 65025},   {256, 65535},       {-256, 65535},     {-102, 10404},
        {0, 0}, {291, 65535}, {46341, 65535}, {INT32_MAX, 65535}, {INT32_MIN, 65535}};
    openSound();
    for (const auto& c : cases) {
        EXPECT_EQ(deviceVolumeFor(c.volume), c.device) << c.volume;
        setDeviceVolume(c.volume);
        EXPECT_EQ(headless::deviceVolume(), c.device) << c.volume;
    }
}

TEST_F(SoundDevice, ADeviceThatStaysTakenLeavesTheGameSilentAfterEveryAttempt)
{
    // The headless device opens once; while another user holds it every attempt fails.
    headless::setWaveDeviceCount(3);
    WaveOutHandle other = nullptr;
    const WaveFormat format{1, 1, 16000, 16000, 1, 8, 0};
    // 0 means success: the only opening is now taken, so openSound fails although devices are
    // present.
    ASSERT_EQ(waveOutOpen(&other, kWaveMapper, &format), 0u);
    openSound();
    EXPECT_EQ(soundDevice, nullptr);
    playEffect(SoundSelect);
    EXPECT_TRUE(headless::takeSoundLog().empty());
    waveOutClose(other);
}

} // namespace

namespace {

TEST(EmbeddedEffects, AllNineLoadWithTheirSampleCountsAndOpenTheDevice)
{
    // This test has no fixture, so it resets the headless platform, picks the resources and closes
    // the sound itself.
    headless::reset();
    useEmbeddedResources();
    openSound();
    EXPECT_TRUE(headless::waveDeviceOpen());
    // In the order of kSoundWaveIds. The samples are 8-bit mono, so each count is also the
    // header's length in bytes.
    const uint32_t samples[9] = {2218, 9717, 6313, 12462, 1823, 833, 19361, 6650, 3364};
    for (int i = 0; i < 9; ++i) {
        const SoundEffect& e = soundEffects[i];
        ASSERT_NE(e.data, nullptr) << kSoundWaveIds[i];
        EXPECT_EQ(e.header.data, e.data + 58) << kSoundWaveIds[i];
        EXPECT_EQ(e.header.length, samples[i]) << kSoundWaveIds[i];
        EXPECT_EQ(e.header.flags & kWaveHeaderPrepared, kWaveHeaderPrepared);
    }
    closeSound();
}

} // namespace
