/*
 * Finds sound files by plain name in one folder and hands out decoded clips, keeping successes and
 * failures in two maps so that a repeated request does not go back to the disk. Load asks the clip
 * map, then the error map, and only then the folder. DecodeFolder uses the same file lookup but
 * works on no instance; its clips reach a cache through Add.
 */
#include "engine/audio/audio_clip_cache.h"

#include "engine/data/scene_files.h"

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {
// The file a clip of that name is read from: NAME.ogg, else NAME.wav. Adds the paths looked at
// to tried when there is none.
std::optional<fs::path> FileOf(const std::string& folder, const std::string& name,
                               std::string* tried) {
  // With an error_code a folder that cannot be examined counts as holding no such file, instead of
  // throwing.
  std::error_code ec;
  for (const char* extension : {".ogg", ".wav"}) {
    fs::path path = fs::path(folder) / (name + extension);
    if (fs::is_regular_file(path, ec)) return path;
    if (tried) *tried += (tried->empty() ? "" : " or ") + path.string();
  }
  return std::nullopt;
}
}  // namespace

AudioClipCache::AudioClipCache(std::string folder) : _folder(std::move(folder)) {}

Result<AudioClipPtr> AudioClipCache::Load(const std::string& name) {
  using R = Result<AudioClipPtr>;
  if (auto it = _clips.find(name); it != _clips.end()) return it->second;
  if (auto it = _errors.find(name); it != _errors.end()) return R::Failure(it->second);
  // Tested after both lookups, so a clip put in by Add is found whatever its name looks like. The
  // refusal is not stored, as it costs no disk access to repeat.
  if (name.empty() || !data::SceneFiles::IsPlainName(name)) {
    return R::Failure("clip name '" + name + "' is not a plain file name");
  }
  std::string tried;
  std::optional<fs::path> path = FileOf(_folder, name, &tried);
  if (!path) {
    std::string error = "no sound file for clip '" + name + "': looked for " + tried;
    _errors[name] = error;
    return R::Failure(error);
  }
  R clip = AudioClip::LoadFile(name, path->string(), _decodeSamples);
  if (!clip) {
    _errors[name] = clip.Error();
    return clip;
  }
  _clips[name] = clip.Value();
  return clip;
}

std::vector<AudioClipPtr> AudioClipCache::DecodeFolder(const std::string& folder) {
  std::vector<AudioClipPtr> clips;
  std::error_code ec;
  // The set folds jump.ogg and jump.wav into one "jump", and its sorting makes the result
  // independent of directory order.
  std::set<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() == ".ogg" || path.extension() == ".wav") {
      names.insert(path.stem().string());
    }
  }
  for (const std::string& name : names) {
    if (!data::SceneFiles::IsPlainName(name)) continue;
    if (std::optional<fs::path> path = FileOf(folder, name, nullptr)) {
      if (auto clip = AudioClip::LoadFile(name, path->string(), true))
        clips.push_back(clip.Value());
    }
  }
  return clips;
}

void AudioClipCache::Add(const AudioClipPtr& clip) {
  if (!clip) return;
  // Keeps a name out of both maps at once.
  _errors.erase(clip->Name());
  _clips[clip->Name()] = clip;
}

bool AudioClipCache::Contains(const std::string& name) const { return _clips.count(name) != 0; }

void AudioClipCache::Clear() {
  _clips.clear();
  _errors.clear();
}

}  // namespace engine
