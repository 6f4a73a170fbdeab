/*
 * Positions the fill bar and swaps the indicator between its counting and its ticked look. The two
 * are independent: a full bar does not tick by itself, and hiding the indicator leaves `ticked_`
 * as it was. A null scene part is skipped.
 */
#include "ui/StateController.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Mask.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"

namespace pondle {

void StateController::UpdateProgress(float percent) {
  if (!progress) return;
  float w = progress->Size().x;
  // For a bar 100 wide, 0 gives -50, 0.25 gives -25 and 1 gives 50; the fraction is not clamped,
  // so 1.2 slides on to 70.
  progress->anchoredPosition.x = w * percent - w * 0.5f;
}

void StateController::Tick() {
  ticked_ = true;
  if (ticker) ticker->gameObject().SetActive(true);
  if (label) label->gameObject().SetActive(false);
  if (mask) mask->showMaskGraphic = false;
  if (progress) progress->gameObject().SetActive(false);
}

void StateController::UnTick() {
  ticked_ = false;
  if (ticker) ticker->gameObject().SetActive(false);
  if (label) label->gameObject().SetActive(true);
  if (progress) progress->gameObject().SetActive(true);
  if (mask) mask->showMaskGraphic = true;
}

void StateController::Hide() { gameObject().SetActive(false); }

void StateController::Show() { gameObject().SetActive(true); }

} // namespace pondle
