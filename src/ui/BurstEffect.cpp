/*
 * Plays the clip on Start and destroys the object once it isn't playing, or on the first Update
 * without an animator.
 */
#include "ui/BurstEffect.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace pondle {

void BurstEffect::Start() {
  if (animator) animator->Play(clip);
}

void BurstEffect::Update() {
  if (!animator || !animator->IsPlaying(clip)) engine().Destroy(gameObject());
}

} // namespace pondle
