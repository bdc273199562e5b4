// Encoded images and sounds: textures, the sprite every texture carries, audio clips.
#pragma once

#include <memory>
#include <string>

#include "platform/bundle/asset.h"
#include "platform/bundle/media_info.h"

namespace tilehaven {

// An encoded image ("png", "jpg"), kept as its bytes.
class Texture : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Texture;
  Texture(std::string name, std::string format, std::string bytes, std::shared_ptr<const AssetLifetime> lifetime);

  const std::string& bytes() const;
  const std::string& format() const { return format_; }
  int width() const { return info_.width; }
  int height() const { return info_.height; }

 private:
  std::string format_;
  std::string bytes_;
  ImageInfo info_;
};

struct SpriteRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const SpriteRect&, const SpriteRect&) = default;
};

// The sub-asset of a texture that covers the whole image; it has the texture's name.
class Sprite : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Sprite;
  Sprite(std::shared_ptr<Texture> texture, std::shared_ptr<const AssetLifetime> lifetime);

  const std::shared_ptr<Texture>& texture() const;
  SpriteRect rect() const { return rect_; }

 private:
  std::shared_ptr<Texture> texture_;
  SpriteRect rect_;
};

// Encoded audio ("ogg", "wav", "mp3"), kept as its bytes.
class AudioClip : public Asset {
 public:
  static constexpr AssetType kType = AssetType::AudioClip;
  AudioClip(std::string name, std::string format, std::string bytes, std::shared_ptr<const AssetLifetime> lifetime);

  const std::string& bytes() const;
  const std::string& format() const { return format_; }
  int channels() const { return info_.channels; }
  int frequency() const { return info_.frequency; }
  std::int64_t samples() const { return info_.samples; }
  // Seconds; 0 when the header does not tell.
  float length() const;

 private:
  std::string format_;
  std::string bytes_;
  AudioInfo info_;
};

}  // namespace tilehaven
