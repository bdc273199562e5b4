// Rendering types for Lua that hold settings only (the host draws nothing), registered the
// first time a script names them: Engine.MeshRenderer, Engine.RenderTexture, Engine.SkinWeights.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/rendering/mesh_renderer.h"
#include "platform/rendering/render_texture.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {

// Leaves three deferred registrations with the class builder, each pairing a name with a callback
// that describes the class or enumeration. The callbacks capture nothing and receive the Lua state
// as a parameter, so they can run long after this function has returned.
void RegisterEngineRendering(lua_State* L) {
  // The name is written twice, once for the deferred entry and once for the class the callback
  // builds; the two must stay the same.
  RegisterLazily(
      L, "Engine.MeshRenderer",
      [](lua_State* L) {
        Class<MeshRenderer>(L, "Engine.MeshRenderer")
            .Base<Component>()
            .Addable()
            .Field("sortingOrder", &MeshRenderer::sortingOrder)
            .Field("sortingLayerName", &MeshRenderer::sortingLayerName)
            .Field("receiveShadows", &MeshRenderer::receiveShadows);
      },
      &typeid(MeshRenderer));
  // The depth may be left out: a script that passes 256 and 128 gets RenderTexture(256, 128, 24).
  // Size and depth are fixed by the constructor as far as scripts go, since they are read-only
  // afterwards.
  RegisterLazily(
      L, "Engine.RenderTexture",
      [](lua_State* L) {
        Class<RenderTexture>(L, "Engine.RenderTexture")
            .Constructor(
                WithDefaults([](int width, int height, int depth) { return std::make_shared<RenderTexture>(width, height, depth); }, 24))
            .Field("name", &RenderTexture::name)
            .ReadOnly("width", &RenderTexture::width)
            .ReadOnly("height", &RenderTexture::height)
            .ReadOnly("depth", &RenderTexture::depth)
            .Method("Create", &RenderTexture::Create)
            .Method("Release", &RenderTexture::Release)
            .Method("IsCreated", &RenderTexture::IsCreated);
      },
      &typeid(RenderTexture));
  // Unlike the two classes above, the enumeration is entered by name alone, with no type_info.
  RegisterLazily(L, "Engine.SkinWeights", [](lua_State* L) {
    Enum<SkinWeights>(L, "Engine.SkinWeights")
        .Value("OneBone", SkinWeights::OneBone)
        .Value("TwoBones", SkinWeights::TwoBones)
        .Value("FourBones", SkinWeights::FourBones)
        .Value("Unlimited", SkinWeights::Unlimited);
  });
}

}  // namespace tilehaven::lua
