/*
 * Closes the panel by destroying its object, not by hiding it.
 */
#include "ui/CreditsController.h"
#include "engine/Engine.h"

namespace pondle {

void CreditsController::CloseBtn() { engine().Destroy(gameObject()); }

} // namespace pondle
