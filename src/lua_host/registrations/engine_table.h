// The platform under the Lua table Engine: one registration function per area.
//
// RegisterEngineTable calls every area in order; an area registers only through the class
// builder (lua_host/binding/class_builder.h). To add an area: write `void RegisterEngine<Area>(lua_State*)` in
// bindings/engine_<area>.cpp, declare it below and call it from RegisterEngineTable in
// engine_table.cpp. Areas that derive from Engine.Component must come after RegisterEngineObjects.
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterEngineTable(lua_State* L);

void RegisterEngineObjects(lua_State* L);         // Engine.SceneObject, Engine.Component, Engine.Transform
void RegisterEngineTime(lua_State* L);            // Engine.Time
void RegisterEngineApplication(lua_State* L);     // Engine.Application, Engine.RuntimePlatform
void RegisterEngineScenes(lua_State* L);          // Engine.SceneManagement.*
void RegisterEngineDebug(lua_State* L);           // Engine.Debug
void RegisterEngineAssets(lua_State* L);          // Engine.Asset and its kinds (engine_assets.h)
void RegisterEngineUi(lua_State* L);              // rect transforms, canvases, graphics, texts, images
void RegisterEngineCamera(lua_State* L);          // Engine.Camera
void RegisterEngineUiEvents(lua_State* L);        // Engine.Events.UIEvent*, event triggers, the event system
void RegisterEngineUiControls(lua_State* L);      // selectables, buttons, toggles, sliders, inputs, drop-downs, scroll views
void RegisterEngineUiLayout(lua_State* L);        // layout groups, elements, fitters, LayoutUtility
void RegisterEngineServices(lua_State* L);        // screen, sleep time-out, random, preferences, resources, input
void RegisterEngineTweening(lua_State* L);        // Engine.Tweening.*: tweens, sequences, eases
void RegisterEngineWebRequests(lua_State* L);     // Engine.Networking.*: web requests, handlers, forms
void RegisterEngineAndroid(lua_State* L);         // Engine.AndroidJavaClass
void RegisterEngineAudio(lua_State* L);           // Engine.AudioSource (after RegisterEngineAssets)
void RegisterEnginePhysics(lua_State* L);         // bodies, colliders, collision records
void RegisterEnginePhysicsQueries(lua_State* L);  // Engine.Physics, Engine.Physics2D: gravity, rays, overlaps
void RegisterEngineAsync(lua_State* L);           // Engine.AsyncOperation, Engine.FrameTask
void RegisterEngineAnimation(lua_State* L);       // Engine.Animation, its clips and states (on first use)
void RegisterEngineRendering(lua_State* L);       // mesh renderers, render textures, skin weights (on first use)

}  // namespace tilehaven::lua
