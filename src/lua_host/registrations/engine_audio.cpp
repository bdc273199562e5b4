// Engine.AudioSource: the engine host's sound player, as Lua sees it.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/audio/audio_source.h"
#include "platform/bundle/media_assets.h"

namespace tilehaven::lua {

// Registers the sound player as a component that scripts can add to an object. The clip is a plain
// field, while volume, loop and spatialBlend go through setters, so AudioSource gets to act on
// each change. PlayOneShot may be called without its last argument, which is then 1.0.
void RegisterEngineAudio(lua_State* L) {
  Class<AudioSource>(L, "Engine.AudioSource")
      .Base<Component>()
      .Addable()
      .Field("clip", &AudioSource::clip)
      .Property("volume", &AudioSource::volume, &AudioSource::SetVolume)
      .Property("loop", &AudioSource::loop, &AudioSource::SetLoop)
      .Property("spatialBlend", &AudioSource::spatialBlend, &AudioSource::SetSpatialBlend)
      .ReadOnly("isPlaying", &AudioSource::isPlaying)
      .ReadOnly("time", &AudioSource::time)
      .Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop)
      .Method("PlayOneShot", WithDefaults(&AudioSource::PlayOneShot, 1.0f));
}

}  // namespace tilehaven::lua
