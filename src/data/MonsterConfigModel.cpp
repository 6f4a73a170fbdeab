/*
 * Builds the fallback record afresh on each call, leaving id unset to mark it.
 */
#include "data/MonsterConfigModel.h"

namespace pondle {

MonsterConfigModel MonsterConfigModel::ToDefault() {
  MonsterConfigModel record;
  record.speed = 8.0f;
  record.score = 5;
  record.step_reward = 0;
  record.appear_time = 0.0f;
  record.break_time = 3.0f;
  return record;
}

} // namespace pondle
