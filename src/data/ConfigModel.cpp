#include "data/ConfigModel.h"

namespace pondle {

std::optional<Combo> ConfigModel::GetComboMessage(int count) const {
  const Combo* chosen = nullptr;
  // `max` only ranks the bands: a catch beyond every band's max still gets the top band.
  for (const Combo& band : combo)
    if ((!chosen || band.max > chosen->max) && band.min <= count) chosen = &band;
  if (!chosen) return std::nullopt;
  return *chosen;
}

} // namespace pondle
