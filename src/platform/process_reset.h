// The one reset hook of the platform: puts every process-wide static back to its start state.
//
// Tests call ResetProcessState() between cases. Subsystems that keep process-wide statics
// register a resetter once (RegisterProcessReset) next to the state they own.
#pragma once

#include <functional>

namespace tilehaven {

void RegisterProcessReset(std::function<void()> resetter);
// Runs the registered resetters (latest first), then resets the platform's own statics.
void ResetProcessState();

}  // namespace tilehaven
