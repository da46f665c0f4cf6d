/*
 * Owns the OpenAL device and context, the buffers made from clips, and the list of components that
 * need a call each frame. An output is opened once, in the constructor, either as a device
 * (possibly one already opened on another thread) or as a loopback device that renders into
 * memory. If that fails, _context stays null and the calls that need OpenAL return early, so the
 * engine runs on silently. Components borrow sources through AcquireSource and return them through
 * ReleaseSource, while AfterRoutines synchronises them and forgets the idle ones. Teardown goes
 * from sources to buffers, then context, then device.
 */
#include "engine/audio/audio_system.h"

#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/data/scene_files.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

// A web build without pthreads has no second thread to open the device on; there the window
// does not ask for it either.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define CARGOROAD_AUDIO_EARLY 0
#else
#define CARGOROAD_AUDIO_EARLY 1
#include <future>
#endif

namespace engine {

namespace {

ALCdevice* AsDevice(void* device) { return static_cast<ALCdevice*>(device); }
ALCcontext* AsContext(void* context) { return static_cast<ALCcontext*>(context); }

// The clips live in the assets folder the scenes come from (so --assets counts for sound too),
// else in the one found beside the executable.
std::string DefaultClipFolder() {
  std::string assets;
  if (Engine* engine = Engine::TryCurrent()) {
    if (auto* files = dynamic_cast<data::SceneFiles*>(engine->GetSceneSource())) {
      assets = files->AssetsDir();
    }
  }
  if (assets.empty()) assets = data::FindAssetsDir("");
  return (std::filesystem::path(assets) / "audio").string();
}

// Plain handles without a destructor: whoever receives one must adopt the device and context or
// close them. A device with a null context means that the context was refused.
struct OpenedDevice {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  /// Clips decoded ahead, and the folder they come from.
  std::string clipFolder;
  std::vector<AudioClipPtr> clips;
};

// A null name asks for the default device. Failure shows only as null handles; the context is not
// made current here.
OpenedDevice Open(const char* name) {
  OpenedDevice opened;
  opened.device = alcOpenDevice(name);
  if (opened.device != nullptr) opened.context = alcCreateContext(opened.device, nullptr);
  return opened;
}

#if CARGOROAD_AUDIO_EARLY
// Guards g_early, which is valid from the request until somebody takes the result.
std::mutex g_earlyMutex;
std::future<OpenedDevice> g_early;
#endif

// The default device opened early, if one was asked for: waits for it.
bool TakeEarly([[maybe_unused]] OpenedDevice& opened) {
#if CARGOROAD_AUDIO_EARLY
  std::lock_guard<std::mutex> lock(g_earlyMutex);
  if (!g_early.valid()) return false;
  // get() leaves the future invalid, so the device is handed out once. The lock is held during the
  // wait, so another caller blocks until the opening and decoding are done.
  opened = g_early.get();
  return true;
#else
  return false;
#endif
}

}  // namespace

void AudioSystem::OpenDefaultDeviceEarly([[maybe_unused]] const std::string& clipFolder) {
#if CARGOROAD_AUDIO_EARLY
  std::lock_guard<std::mutex> lock(g_earlyMutex);
  // While an earlier request has not been taken, a further one does nothing, even for a different
  // folder.
  if (g_early.valid()) return;
  // The folder is captured by value because the thread can outlive the caller's string.
  g_early = std::async(std::launch::async, [clipFolder] {
    OpenedDevice opened = Open(nullptr);
    // Without an output the clips are read for their length alone, later and quickly.
    if (opened.context != nullptr && !clipFolder.empty()) {
      opened.clipFolder = clipFolder;
      opened.clips = AudioClipCache::DecodeFolder(clipFolder);
    }
    return opened;
  });
#endif
}

void AudioSystem::DropEarlyDevice() {
  OpenedDevice opened;
  if (!TakeEarly(opened)) return;
  // The context goes first, as OpenAL does not close a device that still has one. It was never
  // made current, so it needs no unbinding.
  if (opened.context != nullptr) alcDestroyContext(opened.context);
  if (opened.device != nullptr) alcCloseDevice(opened.device);
}

// The clip cache is built before the body runs because OpenDevice compares its folder with that of
// the clips decoded early. Mute and volume must be set by then too, for ApplyListenerGain.
AudioSystem::AudioSystem(const AudioSettings& settings)
    : _muted(settings.muted),
      _volume(std::clamp(settings.volume, 0.0f, 1.0f)),
      _clips(settings.clipFolder.empty() ? DefaultClipFolder() : settings.clipFolder) {
  switch (settings.output) {
    case AudioSettings::Output::Device:
      OpenDevice(settings);
      break;
    case AudioSettings::Output::Loopback:
      OpenLoopback(settings);
      break;
    case AudioSettings::Output::None:
      Log::Info("[audio] sound output is off; running muted");
      break;
  }
  // Both open functions set _context only on full success, so this one test covers no output, no
  // device and a refused context.
  if (_context == nullptr) {
    // Nothing will ever be heard, so clips are read for their length alone.
    _clips.SetDecodeSamples(false);
    return;
  }
  // Sounds are not placed in space: the listener sits still at the origin and sources stay on it.
  alDistanceModel(AL_NONE);
  ApplyListenerGain();
  CheckError("setting up the listener");
}

// Sources are released first, while the context still exists: a buffer attached to a source cannot
// be deleted, and ReleaseSource detaches it.
AudioSystem::~AudioSystem() {
  for (const Ref<AudioSource>& ref : _tracked) {
    if (AudioSource* source = ref.Get()) source->ReleaseOutput(*this);
  }
  _tracked.clear();
  if (_context == nullptr) return;
  for (auto& [clip, entry] : _buffers) {
    ALuint buffer = entry.second;
    alDeleteBuffers(1, &buffer);
  }
  _buffers.clear();
  // Another context may have become current since; only our own is unbound.
  if (alcGetCurrentContext() == AsContext(_context)) alcMakeContextCurrent(nullptr);
  alcDestroyContext(AsContext(_context));
  alcCloseDevice(AsDevice(_device));
}

AudioSystem* AudioSystem::Current() {
  Engine* engine = Engine::TryCurrent();
  return engine != nullptr ? engine->GetSystem<AudioSystem>() : nullptr;
}

void AudioSystem::OpenDevice(const AudioSettings& settings) {
  const char* name = settings.deviceName.empty() ? nullptr : settings.deviceName.c_str();
  OpenedDevice opened;
  // A named device does not use the early one, which then stays open until DropEarlyDevice takes
  // it.
  if (name != nullptr || !TakeEarly(opened)) opened = Open(name);
  ALCdevice* device = opened.device;
  ALCcontext* context = opened.context;
  std::error_code ec;
  // Compares the folders on disk rather than their spelling, so a relative and an absolute path to
  // one folder match. With ec a missing folder gives false instead of an exception, and the early
  // clips are dropped.
  if (!opened.clips.empty() &&
      std::filesystem::equivalent(opened.clipFolder, _clips.Folder(), ec)) {
    for (const AudioClipPtr& clip : opened.clips) _clips.Add(clip);
  }
  if (device == nullptr) {
    Log::Info("[audio] no sound device; running muted");
    return;
  }
  // Nothing has been stored in the members yet, so a failure only has to close the local handles.
  if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    Log::Info("[audio] the sound device refused a context; running muted");
    return;
  }
  _device = device;
  _context = context;
  ALCint rate = 0;
  // The rate the device really runs at, which it chose itself as no attributes were passed.
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  _sampleRate = rate;
  const ALCchar* deviceName = alcGetString(device, ALC_DEVICE_SPECIFIER);
  Log::Info(std::string("[audio] playing on ") + (deviceName ? deviceName : "the default device"));
}

void AudioSystem::OpenLoopback(const AudioSettings& settings) {
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
    Log::Info("[audio] this OpenAL has no loopback device; running muted");
    return;
  }
  // Extension functions are looked up at run time, and either may come back null; both are needed
  // before the device is of use.
  auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto renderSamples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
  if (device == nullptr || renderSamples == nullptr) {
    Log::Info("[audio] the loopback device did not open; running muted");
    return;
  }
  // Plain stereo without HRTF or a limiter, so that rendered samples are the mix itself.
  std::vector<ALCint> attributes = {
      ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
      ALC_FLOAT_SOFT,           ALC_FREQUENCY,   settings.loopbackSampleRate};
#ifdef ALC_HRTF_SOFT
  attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
#endif
#ifdef ALC_OUTPUT_LIMITER_SOFT
  attributes.insert(attributes.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
#endif
  // OpenAL reads the attributes as pairs of key and value up to a zero key, so this must come
  // last.
  attributes.push_back(0);
  ALCcontext* context = alcCreateContext(device, attributes.data());
  if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    Log::Info("[audio] the loopback device refused stereo float at " +
              std::to_string(settings.loopbackSampleRate) + " Hz; running muted");
    return;
  }
  _device = device;
  _context = context;
  _loopback = true;
  // Stored untyped; RenderLoopbackSamples casts it back to the same function type before calling.
  _renderSamples = reinterpret_cast<void*>(renderSamples);
  _sampleRate = settings.loopbackSampleRate;
}

void AudioSystem::SetMuted(bool muted) {
  _muted = muted;
  ApplyListenerGain();
}

void AudioSystem::SetVolume(float volume) {
  _volume = std::clamp(volume, 0.0f, 1.0f);
  ApplyListenerGain();
}

void AudioSystem::ApplyListenerGain() {
  if (_context == nullptr) return;
  // Muting only turns the listener down. Sources play on underneath, so unmuting lets them be
  // heard at the point they have reached, at the volume kept in _volume.
  alListenerf(AL_GAIN, _muted ? 0.0f : _volume);
}

std::vector<float> AudioSystem::RenderLoopbackSamples(int frames) {
  if (!IsLoopback() || frames <= 0) return {};
  // Two floats for each frame, left and right, as the context was made for stereo float: 480
  // frames need 960 values.
  std::vector<float> samples(static_cast<size_t>(frames) * 2);
  reinterpret_cast<LPALCRENDERSAMPLESSOFT>(_renderSamples)(AsDevice(_device), samples.data(),
                                                           frames);
  return samples;
}

void AudioSystem::AfterRoutines(float /*deltaTime*/, float /*unscaledDeltaTime*/) {
  size_t kept = 0;
  for (size_t i = 0; i < _tracked.size(); ++i) {
    AudioSource* source = _tracked[i].Get();
    if (source == nullptr) continue;
    source->SyncWithOutput();
    // Asked after the sync, which may just have returned the last one-shot. IsPlaying keeps silent
    // sources listed, since they hold no OpenAL source but still have a playhead to follow. The
    // kept entries move to the front and resize cuts off the rest.
    if (source->HoldsSources() || source->IsPlaying()) _tracked[kept++] = _tracked[i];
  }
  _tracked.resize(kept);
}

uint32_t AudioSystem::AcquireSource(AudioSource& owner) {
  if (_context == nullptr) return 0;
  // Clears any older error, so that the check below judges alGenSources alone.
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR || source == 0) {
    // Devices have a fixed number of voices; past it sounds are dropped, said once.
    if (!_sourcesExhausted) {
      Log::Error("[audio] no OpenAL source left after " + std::to_string(_liveSources) +
                 "; further sounds are dropped until some are released");
      _sourcesExhausted = true;
    }
    return 0;
  }
  // Positions count from the listener, so a zero offset puts the source exactly on it.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  ++_liveSources;
  Track(owner);
  return source;
}

void AudioSystem::Track(AudioSource& owner) {
  Ref<AudioSource> ref(&owner);
  // One entry per component; a duplicate would be synchronised twice a frame.
  if (std::find(_tracked.begin(), _tracked.end(), ref) == _tracked.end()) _tracked.push_back(ref);
}

void AudioSystem::ReleaseSource(uint32_t source) {
  if (_context == nullptr || source == 0) return;
  ALuint id = source;
  alSourceStop(id);
  // Detaching the buffer lets it be deleted later.
  alSourcei(id, AL_BUFFER, 0);
  alDeleteSources(1, &id);
  CheckError("releasing a source");
  if (_liveSources > 0) --_liveSources;
  // A voice is free again, so the next shortage is logged anew.
  _sourcesExhausted = false;
}

// Uploads a clip on first use and shares the buffer between all sources that play it. 0 means
// nothing to play: no output, no clip, or a clip of its length alone.
uint32_t AudioSystem::BufferFor(const AudioClipPtr& clip) {
  if (_context == nullptr || !clip || !clip->HasSamples()) return 0;
  if (auto it = _buffers.find(clip.get()); it != _buffers.end()) return it->second.second;
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  ALenum format = clip->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  // The size is in bytes: 1000 stereo frames are 2000 samples, or 4000 bytes.
  alBufferData(buffer, format, clip->Samples().data(),
               static_cast<ALsizei>(clip->Samples().size() * sizeof(int16_t)), clip->SampleRate());
  // Covers both the creation and the upload. A failure is not remembered, so the next play of the
  // clip tries again.
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    Log::Error("[audio] OpenAL refused the samples of clip '" + clip->Name() + "'");
    return 0;
  }
  // The entry keeps the clip alive, so its address cannot be reused by another clip.
  _buffers[clip.get()] = {clip, buffer};
  return buffer;
}

bool AudioSystem::CheckError(const char* what) {
  ALenum error = alGetError();
  if (error == AL_NO_ERROR) return true;
  const ALchar* text = alGetString(error);
  Log::Error(std::string("[audio] OpenAL error while ") + what + ": " +
             (text ? text : std::to_string(error)));
  return false;
}

namespace audio {

AudioSystem& Install(Engine& engine, const AudioSettings& settings) {
  // Registered whatever the output, so scenes with sounds load in a muted run too. Call Install
  // before loading them: a named clip field fails without the system.
  RegisterAudioComponents();
  // The downcast holds because the system just added is the AudioSystem made here.
  return static_cast<AudioSystem&>(*engine.AddSystem(std::make_unique<AudioSystem>(settings)));
}

}  // namespace audio

}  // namespace engine
