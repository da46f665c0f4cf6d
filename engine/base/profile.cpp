/*
 * Holds the run's profile in one process-wide variable, read and set here.
 */
#include "engine/base/profile.h"

namespace engine {

namespace {
Profile gProfile = Profile::Developer;
}

Profile CurrentProfile() { return gProfile; }

void SetProfile(Profile profile) { gProfile = profile; }

}  // namespace engine
