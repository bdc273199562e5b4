// Turns stored bytes (a bundle entry or a built-in resource file) into asset objects.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/bundle/asset.h"
#include "platform/util/result.h"

namespace tilehaven {

// The asset first, then its sub-assets (a texture's sprite). `extension` is the stored file's
// extension (".ogg", ".scene.json"); it tells the encoding of audio and images. Templates and
// scenes must be JSON (their tree is checked when they are built), the manifest must be valid;
// a failure names `source`.
Result<AssetList> DecodeAsset(AssetKind kind, const std::string& name, std::string_view extension, std::string bytes,
                              const std::shared_ptr<const AssetLifetime>& lifetime, std::string_view source);

}  // namespace tilehaven
