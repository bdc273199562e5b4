// The start-up's component types.
#include "startup/startup_component_types.h"

#include "startup/Game.h"
#include "startup/StartUpPanel.h"
#include "startup/UserAgreementPanel.h"

// Passes one factory to each class's Register; call it before building anything that names these
// types.
void RegisterStartupComponentTypes(tilehaven::ComponentFactory& factory) {
  Game::Register(factory);
  StartUpPanel::Register(factory);
  UserAgreementPanel::Register(factory);
}
