// Textures, sprites and audio clips.
#include "platform/bundle/media_assets.h"

#include <utility>

namespace tilehaven {

// Wraps already encoded media as assets, reading sizes from the header once at construction. The
// bytes and a sprite's texture are handed out after RequireValid; the header values are read
// without that check. Each info_ is read from the members, since the parameters have been moved
// from, so it must stay declared after them.
Texture::Texture(std::string name, std::string format, std::string bytes, std::shared_ptr<const AssetLifetime> lifetime)
    : Asset(std::move(name), kType, std::move(lifetime)),
      format_(std::move(format)),
      bytes_(std::move(bytes)),
      info_(ReadImageInfo(bytes_)) {}

const std::string& Texture::bytes() const {
  RequireValid();
  return bytes_;
}

// The name is taken before the pointer is moved; the rectangle then needs texture_, which must
// stay declared before rect_.
Sprite::Sprite(std::shared_ptr<Texture> texture, std::shared_ptr<const AssetLifetime> lifetime)
    : Asset(texture->name(), kType, std::move(lifetime)),
      texture_(std::move(texture)),
      rect_{0, 0, static_cast<float>(texture_->width()), static_cast<float>(texture_->height())} {}

const std::shared_ptr<Texture>& Sprite::texture() const {
  RequireValid();
  return texture_;
}

AudioClip::AudioClip(std::string name, std::string format, std::string bytes, std::shared_ptr<const AssetLifetime> lifetime)
    : Asset(std::move(name), kType, std::move(lifetime)),
      format_(std::move(format)),
      bytes_(std::move(bytes)),
      info_(ReadAudioInfo(format_, bytes_)) {}

const std::string& AudioClip::bytes() const {
  RequireValid();
  return bytes_;
}

// Divides as double before narrowing: 66150 samples at 44100 give 1.5.
float AudioClip::length() const {
  if (info_.frequency <= 0) return 0;
  return static_cast<float>(static_cast<double>(info_.samples) / info_.frequency);
}

}  // namespace tilehaven
