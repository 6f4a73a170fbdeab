/*
 * Checks the one sound controller that outlives scene changes: music tunes, one-shot effects, the
 * two on/off flags and the static Instance pointer. The tests call the controller and then read
 * what reached the in-memory audio platform, either as an ordered event list or as the one-shots
 * taken from it. Instance is shared by the whole process, so its setting and clearing are tested
 * along with the sounds.
 */
#include "services/SoundController.h"
#include "app/MemoryPlatform.h"
#include "app/scenes/SoundTemplate.h"
#include "engine/Engine.h"
#include "snapshot/Snapshot.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pondle;
using platform::AudioSource;
using BGM = SoundController::BGM;
using SFX = SoundController::SFX;

namespace {

// Member order matters: the engine is built from the bundle and the bundle from hp, and
// destruction runs in reverse, so the engine goes first.
struct SoundTest : ::testing::Test {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  engine::Engine engine{bundle};

  // Instance is set by the time Instantiate returns, so no frame has to run before the controller
  // is used.
  SoundController& Make() {
    engine.Instantiate(scenes::SoundTemplate());
    return *SoundController::Instance;
  }
  std::vector<std::string> Plays() const {
    std::vector<std::string> plays;
    for (auto& e : hp.audio.Events())
      if (e.what == "play" && e.source == AudioSource::Music) plays.push_back(e.clip);
    return plays;
  }
};

} // namespace

// The menu tune in between does not reset the rotation: after GAMEPLAY2 comes GAMEPLAY3, and the
// call after that wraps round to GAMEPLAY1.
TEST_F(SoundTest, GameTunesRotateFromTheFirstAndSurviveSceneChanges) {
  engine.RegisterScene("Menu", [](engine::Engine&) {});
  auto& sound = Make();
  sound.PlayGameBg();
  sound.PlayGameBg();
  engine.OpenScene("Menu");
  engine.Frame(0.016f);
  ASSERT_EQ(SoundController::Instance, &sound);
  sound.PlayMenuBg();
  sound.PlayGameBg();
  sound.PlayGameBg();
  sound.PlayBonusBg();
  EXPECT_EQ(Plays(), (std::vector<std::string>{"GAMEPLAY1", "GAMEPLAY2", "MENU", "GAMEPLAY3", "GAMEPLAY1", "BONUS"}));
  EXPECT_EQ(sound.PlayingBg(), BGM::BONUS);
}

// A repeated request stops the tune, sets its clip again and plays it, rather than being ignored.
// Mute events are left out so that only this order is compared.
TEST_F(SoundTest, AskingForThePlayingTuneRestartsIt) {
  auto& sound = Make();
  sound.PlayMenuBg();
  sound.PlayMenuBg();
  std::vector<std::string> calls;
  for (auto& e : hp.audio.Events())
    if (e.source == AudioSource::Music && e.what != "mute" && e.what != "unmute")
      calls.push_back(e.what + ":" + e.clip);
  EXPECT_EQ(calls, (std::vector<std::string>{"clip:MENU", "play:MENU", "stop:MENU", "clip:MENU", "play:MENU"}));
  sound.StopBG();
  EXPECT_FALSE(hp.audio.IsPlaying(AudioSource::Music));
  EXPECT_FALSE(sound.PlayingBg().has_value());
  auto before = hp.audio.Events().size();
  sound.StopBG(); // nothing playing: nothing to do
  EXPECT_EQ(hp.audio.Events().size(), before);
}

TEST_F(SoundTest, MutingNeitherStopsMusicNorLetsMutedEffectsBeHeard) {
  auto& sound = Make();
  EXPECT_TRUE(sound.IsMusicOn());
  EXPECT_TRUE(sound.IsSoundOn());
  sound.UpdateMusic(false);
  sound.PlayGameBg();
  EXPECT_TRUE(hp.audio.IsPlaying(AudioSource::Music)); // plays silently, audible once switched back on
  EXPECT_FALSE(sound.IsMusicOn());
  sound.UpdateMusic(true);
  EXPECT_TRUE(sound.IsMusicOn());
  EXPECT_EQ(sound.PlayingBg(), BGM::GAMEPLAY1);

  sound.PlaySFX(SFX::DOT);
  sound.PlaySFX(SFX::CAUGHT); // same frame: both sound
  sound.UpdateSfx(false);
  EXPECT_FALSE(sound.IsSoundOn());
  sound.PlaySFX(SFX::HIT_THUNDER);
  sound.UpdateSfx(true);
  sound.PlaySFX(SFX::BONUS);
  // The flag is consulted when an effect is asked for: DOT and CAUGHT stay although sound went off
  // after them, and HIT_THUNDER is dropped for good, not saved until sound is back on.
  EXPECT_EQ(hp.audio.TakeOneShots(), (std::vector<std::string>{"DOT", "CAUGHT", "BONUS"}));
  EXPECT_FALSE(hp.prefs->HasKey("Music"));
  EXPECT_FALSE(hp.prefs->HasKey("Sound"));
}

TEST_F(SoundTest, ASecondCopyRemovesItselfAndChangesNothing) {
  auto& sound = Make();
  sound.PlayGameBg();
  sound.UpdateMusic(false);
  sound.UpdateSfx(false);
  auto before = hp.audio.Events().size();

  auto& copy = engine.Instantiate(scenes::SoundTemplate());
  // The copy is already marked destroyed when Instantiate returns, but the reference can still be
  // read because no frame has run since.
  EXPECT_TRUE(copy.IsDestroyed());
  EXPECT_EQ(SoundController::Instance, &sound);
  EXPECT_EQ(hp.audio.Events().size(), before);
  engine.Frame(0.016f);
  // Checked again after the frame because the copy's removal must not clear the pointer, which
  // belongs to the first controller.
  EXPECT_EQ(SoundController::Instance, &sound);
  EXPECT_FALSE(sound.IsMusicOn());
  EXPECT_FALSE(sound.IsSoundOn());
  sound.PlayGameBg();
  // GAMEPLAY2 shows that the copy did not restart the first controller's rotation.
  EXPECT_EQ(sound.PlayingBg(), BGM::GAMEPLAY2);
}

TEST_F(SoundTest, EveryEffectPlaysItsOwnClip) {
  auto& sound = Make();
  std::vector<std::string> expected;
  for (int i = 0; i < SoundController::SfxCount; ++i) {
    sound.PlaySFX(static_cast<SFX>(i));
    expected.push_back(SoundController::Name(static_cast<SFX>(i)));
  }
  EXPECT_EQ(hp.audio.TakeOneShots(), expected);
  // Names at both a middle and the last index pin the order of the enum, which the loop alone
  // would not notice: it takes the expected names from the same index.
  EXPECT_EQ(expected.back(), "LINE_DROPPED");
  EXPECT_EQ(expected[2], "BONUS");
}

// Builds its own engine instead of using the fixture so that the engine can end inside the test; a
// static pointer left set would then point at a dead object.
TEST(SoundInstance, EmptyOnceTheObjectIsGone) {
  {
    MemoryPlatform hp;
    platform::Platform bundle = hp.Bundle();
    engine::Engine engine{bundle};
    auto& object = engine.Instantiate(scenes::SoundTemplate());
    ASSERT_NE(SoundController::Instance, nullptr);
    engine.Destroy(object);
    engine.Frame(0.016f);
    EXPECT_EQ(SoundController::Instance, nullptr);
  }
  EXPECT_EQ(SoundController::Instance, nullptr);
}

// The music entry is absent until a controller exists, and its playing field is null while no tune
// runs. Each snapshot is taken anew after a change.
TEST_F(SoundTest, SnapshotShowsThePlayingTuneAndTheFlags) {
  EXPECT_FALSE(snapshot::TakeSnapshot(engine, {}).contains("music"));
  auto& sound = Make();
  auto music = snapshot::TakeSnapshot(engine, {})["music"];
  EXPECT_TRUE(music["playing"].is_null());
  sound.PlayBonusBg();
  sound.UpdateSfx(false);
  music = snapshot::TakeSnapshot(engine, {})["music"];
  EXPECT_EQ(music["playing"], "BONUS");
  EXPECT_EQ(music["musicOn"], true);
  EXPECT_EQ(music["soundOn"], false);
  sound.StopBG();
  EXPECT_TRUE(snapshot::TakeSnapshot(engine, {})["music"]["playing"].is_null());
}
