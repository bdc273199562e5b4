// RenderTexture: a texture cameras would draw into. The engine host draws nothing, so it holds
// its size and whether it was created, never pixels.
#pragma once

#include <stdexcept>
#include <string>

namespace tilehaven {

// How many bone influences a skinned vertex takes (the quality setting's values).
enum class SkinWeights { OneBone = 1, TwoBones = 2, FourBones = 4, Unlimited = 255 };

class RenderTexture {
 public:
  RenderTexture(int width, int height, int depth) : width_(width), height_(height), depth_(depth) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a render texture needs a positive width and height");
    if (depth != 0 && depth != 16 && depth != 24 && depth != 32)
      throw std::invalid_argument("a render texture's depth is 0, 16, 24 or 32 bits");
  }

  std::string name;
  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }

  bool Create() { return created_ = true; }
  void Release() { created_ = false; }
  bool IsCreated() const { return created_; }

 private:
  int width_;
  int height_;
  int depth_;
  bool created_ = false;
};

}  // namespace tilehaven
