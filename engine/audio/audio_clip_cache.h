#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/base/result.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

/// Clips by name, decoded once from a folder: NAME.ogg, else NAME.wav. A clip stays cached for
/// the life of the cache; a name that failed keeps its error, so a broken file is reported once
/// and not read again every time something asks for it.
class AudioClipCache {
 public:
  /// Clips come from folder (usually the assets folder's "audio").
  explicit AudioClipCache(std::string folder);

  /// The clip called name; the error names the file and the fault, or the files looked for.
  /// Names are plain file names: a path or a name with ".." is refused.
  Result<AudioClipPtr> Load(const std::string& name);
  /// Puts a clip made in memory under its name (generated sounds, tests); it wins over files.
  void Add(const AudioClipPtr& clip);
  /// Decodes every clip of folder as Load would find it (NAME.ogg, else NAME.wav), for a cache
  /// to Add ahead of use; what fails to read is left out, for Load to report. Touches no cache,
  /// so it may run on another thread.
  static std::vector<AudioClipPtr> DecodeFolder(const std::string& folder);
  /// True when name is cached (successfully).
  bool Contains(const std::string& name) const;
  /// Forgets every clip and error; clips still held elsewhere live on.
  void Clear();
  /// The folder clips come from.
  const std::string& Folder() const { return _folder; }
  /// False loads files from now on as their length alone, without decoding the samples (for an
  /// output that makes no sound). True by default.
  void SetDecodeSamples(bool decode) { _decodeSamples = decode; }

 private:
  std::string _folder;
  std::unordered_map<std::string, AudioClipPtr> _clips;
  std::unordered_map<std::string, std::string> _errors;
  bool _decodeSamples = true;
};

}  // namespace engine
