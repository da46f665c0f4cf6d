#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/data/field_codec.h"

namespace engine::data {

/// Clip fields are written by the clip's name ("jump" loads assets/audio/jump.ogg or .wav through
/// the audio system's cache) or null for none. A clip that cannot be loaded fails the file with
/// the reason.
template <>
struct FieldCodec<AudioClipPtr> {
  static bool Read(const Json& v, AudioClipPtr& out, ReadContext& ctx);
  static void Remap(AudioClipPtr&, const RefRemap&) {}
};

}  // namespace engine::data
