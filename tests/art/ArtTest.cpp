/*
 * Checks the drawn sprites, the synthesized sounds and the animation sets against the name lists
 * that the art code publishes. The sprite tests draw from a name and look at raw RGBA bytes, with
 * the placeholder picture standing for a name that was not recognised. The sound tests measure
 * length and peak level. The animation test looks up frame names with IsKnownSprite and state
 * names with Find, so a misspelt link between states or to a sprite fails here.
 */
#include "art/Animations.h"
#include "art/Catalog.h"
#include "art/SoundArt.h"
#include "art/SpriteArt.h"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace pondle;

namespace {

bool SamePixels(const art::Picture& a, const art::Picture& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// Returns the largest distance from zero, so a swing to -0.8 counts as 0.8; a clip without samples
// gives 0.
float Peak(const art::Clip& clip) {
  float peak = 0;
  for (float s : clip.samples) peak = std::max(peak, std::abs(s));
  return peak;
}

} // namespace

// A name in the catalog that the painter does not recognise would silently show the placeholder.
TEST(SpriteArtTest, EveryCatalogNameHasItsOwnPicture) {
  // Has to be the size passed to Draw below, otherwise SamePixels would differ by dimensions alone
  // and prove nothing.
  art::Picture placeholder = art::SpriteArt::Placeholder(48);
  for (const auto& name : art::SpriteNames()) {
    art::Picture p = art::SpriteArt::Draw(name, 48);
    ASSERT_GT(p.width, 0) << name;
    ASSERT_EQ(p.rgba.size(), std::size_t(p.width) * std::size_t(p.height) * 4) << name;
    EXPECT_FALSE(SamePixels(p, placeholder)) << name << " draws as the placeholder";
    int opaque = 0;
    // Starts at byte 3 and steps by 4 to read only alpha; the comparison adds 1 for a pixel above
    // 128 and 0 otherwise.
    for (std::size_t i = 3; i < p.rgba.size(); i += 4) opaque += p.rgba[i] > 128;
    EXPECT_GT(opaque, 0) << name << " is empty";
  }
}

TEST(SpriteArtTest, UnknownAndMalformedNamesFallBackToThePlaceholder) {
  art::Picture placeholder = art::SpriteArt::Placeholder(32);
  for (const char* name : {"", "monster/M13", "monster/M00", "monster/M1", "saw/A01/4", "obstacle/Ob07",
                           "obstacle/Ob02/rise/0", "dot/thunder/9", "icon/nothing", "bg/none", "monster/M01/left"})
    EXPECT_TRUE(SamePixels(art::SpriteArt::Draw(name, 32), placeholder)) << name;
  EXPECT_FALSE(art::IsKnownSprite("monster/M13"));
}

TEST(SpriteArtTest, TintMultipliesColourAndAlpha) {
  art::Picture white = art::SpriteArt::Draw("dot/normal", 32);
  art::Picture red = art::SpriteArt::Draw("dot/normal", 32, {1, 0, 0, 0.5f});
  // Row 16, column 16 of a picture 32 pixels wide is pixel 528, so its red byte is at 2112 and its
  // alpha at 2115.
  std::size_t centre = (16 * 32 + 16) * 4;
  EXPECT_EQ(red.rgba[centre], white.rgba[centre]);
  EXPECT_EQ(red.rgba[centre + 1], 0);
  // The integer division drops a half, so a full 255 gives 127 here where rounding would give 128;
  // hence the tolerance of 1.
  EXPECT_NEAR(red.rgba[centre + 3], white.rgba[centre + 3] / 2, 1);
}

TEST(SoundArtTest, EveryClipIsAudibleAndBounded) {
  for (const auto& name : art::MusicNames()) {
    art::Clip c = art::SoundArt::Synthesize(name, true);
    EXPECT_TRUE(c.loop) << name;
    EXPECT_GT(c.Seconds(), 4) << name;
    EXPECT_GT(Peak(c), 0.1f) << name;
    EXPECT_LE(Peak(c), 1.0f) << name;
  }
  for (const auto& name : art::EffectNames()) {
    art::Clip c = art::SoundArt::Synthesize(name, false);
    EXPECT_FALSE(c.loop) << name;
    EXPECT_GT(c.Seconds(), 0.05) << name;
    EXPECT_LT(c.Seconds(), 2) << name;
    EXPECT_GT(Peak(c), 0.1f) << name;
    EXPECT_LE(Peak(c), 1.0f) << name;
  }
  // the tune and the effect of the same name differ
  EXPECT_NE(art::SoundArt::Synthesize("BONUS", true).samples.size(),
            art::SoundArt::Synthesize("BONUS", false).samples.size());
  // An unknown name yields silence, which Peak reports as 0 whether the samples are zeros or
  // absent.
  EXPECT_EQ(Peak(art::SoundArt::Synthesize("NO_SUCH_CLIP", false)), 0);
}

// Every frame an animation set names must be a sprite the art can draw.
TEST(AnimationsTest, FramesAreCatalogSprites) {
  std::vector<std::shared_ptr<const engine::AnimationSet>> sets = {
      art::ThornAnimation(),      art::ThunderAnimation(),    art::GiftAnimation(), art::DeductAnimation(),
      art::TransitionAnimation(), art::FlyingTextAnimation(), art::PopAnimation()};
  for (auto& k : art::MonsterKinds()) sets.push_back(art::MonsterAnimation(k));
  for (auto& k : art::BonusKinds()) sets.push_back(art::MonsterAnimation(k));
  for (auto& k : art::KillerKinds()) sets.push_back(art::SawAnimation(k));
  for (auto& set : sets) {
    for (auto& state : set->states) {
      for (auto& frame : state.frames) EXPECT_TRUE(art::IsKnownSprite(frame)) << set->name << ": " << frame;
      if (!state.next.empty()) {
        EXPECT_NE(set->Find(state.next), nullptr) << set->name << ": " << state.next;
      }
    }
    for (auto& t : set->transitions) EXPECT_NE(set->Find(t.to), nullptr) << set->name << ": " << t.to;
  }
  auto monster = art::MonsterAnimation("M01");
  for (const char* state : {"Default", "right", "Up", "down"}) EXPECT_NE(monster->Find(state), nullptr) << state;
}
