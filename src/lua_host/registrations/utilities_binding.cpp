// The utilities' registrations.
#include "lua_host/registrations/utilities_binding.h"

#include "diagnostics/AudioPlayer.h"
#include "lua_host/binding/class_builder.h"
#include "platform/audio/audio_source.h"
#include "platform/bundle/media_assets.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {
namespace {

void RegisterAudioPlayer(lua_State* L) {
  Class<AudioPlayer>(L, "AudioPlayer")
      .Constructor<std::string, bool>()
      .Method("Play", &AudioPlayer::Play)
      .Method("PlayOneShot", &AudioPlayer::PlayOneShot)
      .Method("Destroy", &AudioPlayer::Destroy)
      .Field("name", &AudioPlayer::name)
      .Field("audioSource", &AudioPlayer::audioSource)
      .Property("Volume", &AudioPlayer::Volume, &AudioPlayer::SetVolume)
      .StaticField("onVolumeChange", &AudioPlayer::onVolumeChange);
}

}  // namespace

void RegisterUtilities(lua_State* L) { RegisterAudioPlayer(L); }

}  // namespace tilehaven::lua
