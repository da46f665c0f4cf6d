#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/data/field_codec.h"

namespace engine::data {

/// Clip fields are written by the clip's name ("jump" loads assets/audio/jump.ogg or .wav through
/// the audio system's cache) or null for none. A clip that cannot be loaded fails the file with
/// the reason.
template <>
struct FieldCodec<AudioClipPtr> {
  /// Reads a clip name (or null) and loads the clip.
  static bool Read(const Json& v, AudioClipPtr& out, ReadContext& ctx);
  /// Clips are shared assets, never part of a copied tree.
  static void Remap(AudioClipPtr&, const RefRemap&) {}
};

}  // namespace engine::data
