// Cameras: the screen area a camera draws into.
#include "platform/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services/screen.h"

namespace tilehaven {
namespace {

constexpr float kRadians = std::numbers::pi_v<float> / 180;

float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The camera's axes in the world: the columns of R = Rz * Ry * Rx.
struct Axes {
  // Unit length and at right angles to each other, so a dot product with one gives the distance
  // along it.
  Vector3 right, up, forward;
};

Axes AxesOf(Vector3 degrees) {
  float cx = std::cos(degrees.x * kRadians), sx = std::sin(degrees.x * kRadians);
  float cy = std::cos(degrees.y * kRadians), sy = std::sin(degrees.y * kRadians);
  float cz = std::cos(degrees.z * kRadians), sz = std::sin(degrees.z * kRadians);
  // Turned by {0, 90, 0}, right is (0, 0, -1), up stays (0, 1, 0) and forward is (1, 0, 0).
  return {{cz * cy, sz * cy, -sy},
          {cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx},
          {cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx}};
}

}  // namespace

Camera* Camera::main() {
  // The list comes sorted by depth, so of several tagged cameras the one with the lowest depth
  // wins.
  for (Camera* camera : allCameras()) {
    if (camera->sceneObject().tag == "MainCamera") return camera;
  }
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> cameras;
  for (SceneObject* object : Engine::Current().objects()) {
    if (!object->activeInHierarchy()) continue;
    for (Camera* camera : object->GetComponents<Camera>()) {
      if (camera->enabled()) cameras.push_back(camera);
    }
  }
  // Stable, so cameras of equal depth keep the order of the engine's object list.
  std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return cameras;
}

float Camera::aspect() const {
  Rect pixels = pixelRect();
  return pixels.height > 0 ? pixels.width / pixels.height : 1;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  Rect pixels = pixelRect();
  // An area without width or height would divide by zero below; the point becomes the viewport's
  // origin and keeps its z.
  if (pixels.width <= 0 || pixels.height <= 0) return {0, 0, screen.z};
  return {(screen.x - pixels.x) / pixels.width, (screen.y - pixels.y) / pixels.height, screen.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
  Rect pixels = pixelRect();
  return {pixels.x + viewport.x * pixels.width, pixels.y + viewport.y * pixels.height, viewport.z};
}

// The half extents of the view at distance `z`.
namespace {
// In perspective the view widens with distance: 60 degrees at z = 10 gives 10 * tan(30) = 5.77 up
// and down, times the aspect sideways. An orthographic view ignores z.
Vector2 HalfView(const Camera& camera, float z) {
  float half = camera.orthographic ? camera.orthographicSize : z * std::tan(camera.fieldOfView * kRadians / 2);
  return {half * camera.aspect(), half};
}
}  // namespace

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Axes axes = AxesOf(transform().localEulerAngles);
  Vector3 relative = world - transform().position();
  Vector3 view{Dot(relative, axes.right), Dot(relative, axes.up), Dot(relative, axes.forward)};
  Vector2 half = HalfView(*this, view.z);
  // In perspective a point level with the camera has z = 0 and no extent to divide by, so it lands
  // in the centre of the camera's area.
  if (half.x == 0 || half.y == 0) return ViewportToScreenPoint({0.5f, 0.5f, view.z});
  return ViewportToScreenPoint({(view.x / half.x + 1) / 2, (view.y / half.y + 1) / 2, view.z});
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  Vector3 viewport = ScreenToViewportPoint(screen);
  Vector2 half = HalfView(*this, screen.z);
  Axes axes = AxesOf(transform().localEulerAngles);
  // Undoes the mapping in WorldToScreenPoint: viewport 0 to 1 becomes -1 to 1, so 0.75 lies half
  // of the half extent from the axis.
  float x = (viewport.x * 2 - 1) * half.x, y = (viewport.y * 2 - 1) * half.y;
  return transform().position() + axes.right * x + axes.up * y + axes.forward * screen.z;
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  Vector3 nearPoint = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
  if (orthographic) return {nearPoint, AxesOf(transform().localEulerAngles).forward};
  Vector3 direction = nearPoint - transform().position();
  float length = std::sqrt(Dot(direction, direction));
  // With a near plane of 0 the near point is the camera's own position and gives no direction, so
  // the forward axis is used.
  return {nearPoint, length > 0 ? direction * (1 / length) : AxesOf(transform().localEulerAngles).forward};
}

Rect Camera::pixelRect() const {
  auto width = static_cast<float>(Screen::width());
  auto height = static_cast<float>(Screen::height());
  return {rect.x * width, rect.y * height, rect.width * width, rect.height * height};
}

std::optional<Vector2> Camera::ScreenToCanvasPoint(Vector2 screenPoint) const {
  Rect pixels = pixelRect();
  if (pixels.width <= 0 || pixels.height <= 0) return std::nullopt;
  // For a camera on the right half of a 1920 x 1080 screen, (1440, 540) becomes (480 * 1920 / 960,
  // 540) = (960, 540), the canvas centre. Points outside the area are not refused; they fall
  // outside the canvas.
  return Vector2{(screenPoint.x - pixels.x) * static_cast<float>(Screen::width()) / pixels.width,
                 (screenPoint.y - pixels.y) * static_cast<float>(Screen::height()) / pixels.height};
}

}  // namespace tilehaven
