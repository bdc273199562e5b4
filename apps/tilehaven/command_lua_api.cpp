// `tilehaven lua-api [--json]`: the Lua surface as the class registry holds it.
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "command_line.h"
#include "commands.h"
#include "lua_host/binding/class_registry.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/binding/surface_description.h"
#include "lua_host/registrations/shell_bindings.h"
#include "platform/engine.h"

namespace tilehaven::cli {
namespace {

using lua::ClassDescription;
using lua::MemberDescription;
using lua::MemberKind;

// Prints the classes and members of the Lua surface, as text or as JSON. RunLuaApi registers the
// bindings in a new Lua state, takes one description of them and hands it to PrintText or
// SurfaceJson. Both writers sort members with the same two tests: functions show their forms,
// properties their type and access, and the rest a value. A member kind added later falls into
// that last group until one of the tests knows it.
bool IsFunction(MemberKind kind) {
  return kind == MemberKind::Constructor || kind == MemberKind::StaticFunction || kind == MemberKind::Method;
}
bool IsProperty(MemberKind kind) { return kind == MemberKind::StaticProperty || kind == MemberKind::Property; }

nlohmann::json MemberJson(const MemberDescription& member) {
  nlohmann::json json = {{"name", member.name}, {"kind", lua::MemberKindName(member.kind)}};
  if (IsFunction(member.kind)) {
    // Set up as an array first, so that a function without forms gives [] and not null.
    json["forms"] = nlohmann::json::array();
    for (const auto& form : member.forms) {
      nlohmann::json parameters = nlohmann::json::array();
      for (const auto& parameter : form.parameters) {
        nlohmann::json entry = {{"type", parameter.type}};
        // An empty text means no default, and the key is then left out.
        if (!parameter.defaultValue.empty()) entry["default"] = parameter.defaultValue;
        parameters.push_back(std::move(entry));
      }
      json["forms"].push_back({{"parameters", std::move(parameters)}, {"result", form.result}});
    }
  } else if (IsProperty(member.kind)) {
    json["type"] = member.type;
    json["access"] = member.writable ? "rw" : "r";
  } else {
    json["value"] = member.value;
  }
  return json;
}

nlohmann::json SurfaceJson(const std::vector<ClassDescription>& classes) {
  nlohmann::json list = nlohmann::json::array();
  for (const ClassDescription& cls : classes) {
    nlohmann::json members = nlohmann::json::array();
    for (const auto& member : cls.members) members.push_back(MemberJson(member));
    list.push_back({{"luaName", cls.luaName},
                    {"fullName", cls.fullName},
                    {"kind", cls.kind},
                    {"base", cls.base},
                    {"addable", cls.addable},
                    {"lazy", cls.lazy},
                    {"members", std::move(members)}});
  }
  return {{"format", 1}, {"classes", std::move(list)}};
}

void PrintText(std::ostream& out, const std::vector<ClassDescription>& classes) {
  for (const ClassDescription& cls : classes) {
    out << cls.kind << " " << cls.luaName;
    if (cls.fullName != cls.luaName) out << " (" << cls.fullName << ")";
    if (!cls.base.empty()) out << " : " << cls.base;
    if (cls.addable) out << " [addable]";
    if (cls.lazy) out << " [lazy]";
    out << "\n";
    for (const MemberDescription& member : cls.members) {
      const char* prefix = member.kind == MemberKind::StaticFunction || member.kind == MemberKind::StaticProperty ? "static " : "";
      if (IsFunction(member.kind)) {
        // Each form gets its own line, so an overloaded function repeats its name here, whereas
        // the JSON gathers its forms under one member.
        for (const auto& form : member.forms) out << "  " << prefix << lua::FormSignature(member.name, form) << "\n";
      } else if (IsProperty(member.kind)) {
        out << "  " << prefix << member.name << ": " << member.type << (member.writable ? " rw" : " r") << "\n";
      } else {
        // Only constants carry the word; other kinds that reach this branch show just name and
        // value.
        out << "  " << (member.kind == MemberKind::Constant ? "constant " : "") << member.name << " = " << member.value << "\n";
      }
    }
  }
}

}  // namespace

int RunLuaApi(const Command& command, const Arguments& arguments) {
  bool json = false;
  CommandLine line;
  line.Flag("--json", [&] { json = true; });
  if (std::optional<int> done = line.Parse(command, arguments)) return *done;
  // Locals are destroyed in reverse order, so the engine declared before the Lua state also
  // outlives it.
  Engine engine;
  lua::LuaState state;
  lua::RegisterShellBindings(state.state());
  // Has to precede DescribeSurface, which reads the classes from this same state.
  lua::RegisterPendingLazyClasses(state.state());  // listed too, marked lazy
  std::vector<ClassDescription> classes = lua::DescribeSurface(state.state());
  if (json) {
    std::cout << SurfaceJson(classes).dump(1) << "\n";
  } else {
    PrintText(std::cout, classes);
  }
  return 0;
}

}  // namespace tilehaven::cli
