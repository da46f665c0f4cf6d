#pragma once

// What a component's header needs of the field declarations, without the codecs or the JSON
// library: the scene object (whose header defines the component look-ups), the builder's name
// and the names of enumerations (engine/data/value_fields_fwd.h, which a header of a plain value
// includes alone).
#include "engine/core/component_type.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/data/value_fields_fwd.h"
#include "engine/math/math.h"
