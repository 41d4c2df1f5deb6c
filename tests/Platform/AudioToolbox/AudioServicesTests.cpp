// The system alert volume, kept in the global defaults domain.

#include <gtest/gtest.h>

#include <cmath>

#include "AudioToolbox/AudioServices.h"
#include "Foundation/NSUserDefaults.h"
#include "Support/TestSupport.h"

namespace {

// Keeps the alert volume tests away from the user's own defaults by pointing XDG_CONFIG_HOME at a
// temporary directory. Resetting the shared defaults around each test stops a stored volume from
// carrying over.
class AlertVolume : public testing::Test {
protected:
    void SetUp() override { NSUserDefaults::resetStandardUserDefaults(); }
    void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }
    // The property call takes the size by address; here that is the helper's own copy, so a
    // changed size would not reach the caller.
    static OSStatus get(float* v, UInt32 size = 4, AudioServicesPropertyID id = kAudioServicesPropertySystemAlertVolume) {
        return AudioServicesGetProperty(id, 0, nullptr, &size, v);
    }
    static OSStatus set(float v, UInt32 size = 4, AudioServicesPropertyID id = kAudioServicesPropertySystemAlertVolume) {
        return AudioServicesSetProperty(id, 0, nullptr, size, &v);
    }
    // Must stay above xdg, which takes its path.
    zrtest::TempDir config;
    zrtest::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
};

TEST_F(AlertVolume, ReadsAndWritesTheGlobalDefault) {
    float v = -1;
    ASSERT_EQ(get(&v), 0);
    EXPECT_FLOAT_EQ(v, 1.0f);  // never set
    ASSERT_EQ(set(0.5f), 0);
    ASSERT_EQ(get(&v), 0);
    EXPECT_FLOAT_EQ(v, 0.5f);
    auto global = NSUserDefaults::standardUserDefaults()->persistentDomainForName(NSGlobalDomain);
    ASSERT_TRUE(global);
    // 0.5 is exact as float and as double, so the strict comparison holds.
    EXPECT_DOUBLE_EQ(*global->at(kAlertVolumeDefaultsKey).numberAsDouble(), 0.5);
    struct Case {
        float in, out;
    } cases[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {0.001f, 0.001f}};
    // Volumes are held to the range 0 to 1: 2 reads back as 1 and -1 as 0, while 0.001 is kept as
    // it is.
    for (auto& c : cases) {
        ASSERT_EQ(set(c.in), 0);
        ASSERT_EQ(get(&v), 0);
        EXPECT_FLOAT_EQ(v, c.out) << c.in;
    }
}

TEST_F(AlertVolume, RefusesWhatItCannotTake) {
    float v = 0;
    // NaN compares false with both bounds, so clamping alone could let it through; it is refused
    // instead.
    EXPECT_EQ(set(std::nanf("")), -50);
    EXPECT_EQ(set(0.5f, 8), kAudioServicesBadPropertySizeError);
    EXPECT_EQ(get(&v, 2), kAudioServicesBadPropertySizeError);
    // The size is right here, so the error can only concern the property id.
    EXPECT_EQ(get(&v, 4, 0x61626364), kAudioServicesUnsupportedPropertyError);
    EXPECT_EQ(set(0.5f, 4, 0x61626364), kAudioServicesUnsupportedPropertyError);
    EXPECT_EQ(AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, nullptr, &v), -50);
}

}  // namespace
