// Reading components' serialised fields: values, enumerations, references and bound callbacks.
#include "platform/templates/serialized_fields.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/services/console_log.h"

namespace tilehaven {
namespace {

// Turns the values of one component's fields into typed C++ values, nodes and callable methods.
// The plain readers fetch a value through Take, which also marks the key as read, then check its
// shape and write the target; a wrong shape ends in Fail, which throws, so nothing after a failed
// check runs. References and callbacks are only partly checked at once and finish in
// TemplateBuild::RunDeferred, because the nodes they name may not be built yet. Those deferred
// steps keep pointers into the parsed document and the build, so both must live until they have
// run.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The cast is needed because std::isxdigit is undefined for a negative char. An empty text passes,
// so callers check the length themselves.
bool HexDigits(std::string_view text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// No conversion between kinds is tried: a text "3" gives none for Int. None and Other have no
// written form and also end in nullopt, which ReadBoundCalls turns into a failure.
std::optional<MethodArgument> ArgumentFrom(const TemplateValue& value, ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::Bool:
      if (value.isBool()) return MethodArgument(value.boolean());
      break;
    case ArgumentKind::Int:
      if (value.isIntegral()) return MethodArgument(static_cast<int>(value.number()));
      break;
    case ArgumentKind::Float:
      if (value.isNumber()) return MethodArgument(static_cast<float>(value.number()));
      break;
    case ArgumentKind::String:
      if (value.isString()) return MethodArgument(value.text());
      break;
    default: break;
  }
  return std::nullopt;
}

}  // namespace

// The phrases carry their own article because ReadBoundCalls puts them into sentences such as
// "takes a float, but this event passes nothing".
const char* ArgumentKindName(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::None: return "nothing";
    case ArgumentKind::Bool: return "a boolean";
    case ArgumentKind::Int: return "an integer";
    case ArgumentKind::Float: return "a float";
    case ArgumentKind::String: return "a text";
    case ArgumentKind::Other: return "an event record";
  }
  return "a value";
}

void InvokeBoundCall(const BoundCall& call, const MethodArgument& eventValue) {
  // Looked up anew on each call, since the component may be destroyed between the binding and the
  // event.
  Component* target = call.target.get();
  if (target == nullptr) {
    ConsoleLog::Warning("bound call " + call.description + " skipped: its target was destroyed");
    return;
  }
  if (call.argument) {
    // The written argument wins over the event's value. Its kind already matches the method, as
    // ArgumentFrom converted it for that method at binding time.
    call.method.call(*target, *call.argument);
  } else if (call.method.argument == ArgumentKind::Float && std::holds_alternative<int>(eventValue)) {
    // ReadBoundCalls lets an integer event drive a float method, so the value is widened here: an
    // event value of 3 reaches the method as 3.0f.
    call.method.call(*target, MethodArgument(static_cast<float>(std::get<int>(eventValue))));
  } else {
    call.method.call(*target, eventValue);
  }
}

// ---- plain values -----------------------------------------------------------------------

std::string SerializedFields::Where(std::string_view key) const {
  return build_->source() + ": " + state_->location + "." + std::string(key);
}

void SerializedFields::Fail(std::string_view key, const std::string& problem) const {
  // The source name is not added here because TemplateBuild::Fail puts it in front of the
  // location.
  build_->Fail(state_->location + "." + std::string(key), problem);
}

const TemplateValue* SerializedFields::Take(std::string_view key) const {
  // Marked before the lookup, so a key whose value is null still counts as read in
  // CheckUnreadFields.
  state_->consumed.emplace(key);
  const TemplateValue* value = state_->value->Find(key);
  // Missing and null look the same to callers. The pointer leads into the document and is no copy.
  return value != nullptr && !value->isNull() ? value : nullptr;
}

// Differs from Take in two ways: a key with a null value counts as present, and the key is not
// marked, so a field that is only asked about here is still reported as unread.
bool SerializedFields::Has(std::string_view key) const { return state_->value->Find(key) != nullptr; }

void SerializedFields::Read(std::string_view key, bool& out) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  if (!value->isBool()) Fail(key, std::string("must be a boolean, not ") + TemplateValue::KindName(value->kind()));
  out = value->boolean();
}

void SerializedFields::Read(std::string_view key, int& out) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  if (!value->isIntegral()) Fail(key, std::string("must be an integer, not ") + TemplateValue::KindName(value->kind()));
  double number = value->number();
  // Compared as doubles before the cast, because casting a double outside the range of int is
  // undefined. Both limits are exact in a double: 2147483647 passes and 2147483648 fails.
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    Fail(key, "is out of the integer range: " + std::to_string(number));
  }
  out = static_cast<int>(number);
}

void SerializedFields::Read(std::string_view key, float& out) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  if (!value->isNumber()) Fail(key, std::string("must be a number, not ") + TemplateValue::KindName(value->kind()));
  // Narrowing to float can round: 16777217 is stored as 16777216.
  out = static_cast<float>(value->number());
}

void SerializedFields::Read(std::string_view key, std::string& out) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  if (!value->isString()) Fail(key, std::string("must be a text, not ") + TemplateValue::KindName(value->kind()));
  out = value->text();
}

void SerializedFields::Read(std::string_view key, Vector2& out) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  // The size is tested before the items are indexed, so a shorter list fails instead of being read
  // past its end.
  if (!value->isArray() || value->items().size() != 2 || !value->items()[0].isNumber() || !value->items()[1].isNumber()) {
    Fail(key, "must be a list of two numbers [x, y]");
  }
  out = {static_cast<float>(value->items()[0].number()), static_cast<float>(value->items()[1].number())};
}

void SerializedFields::Read(std::string_view key, Vector3& out) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  const auto& items = value->items();
  if (!value->isArray() || items.size() != 3 || !items[0].isNumber() || !items[1].isNumber() || !items[2].isNumber()) {
    Fail(key, "must be a list of three numbers [x, y, z]");
  }
  out = {static_cast<float>(items[0].number()), static_cast<float>(items[1].number()), static_cast<float>(items[2].number())};
}

void SerializedFields::Read(std::string_view key, Color& out) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  if (value->isString()) {
    std::string_view text = value->text();
    // Seven characters are '#' and three pairs of digits, nine add a pair for alpha. All digits
    // are checked first because std::stoi would accept a pair such as "8G" as 8 and throw on "GG".
    if (text.size() < 1 || text[0] != '#' || (text.size() != 7 && text.size() != 9) || !HexDigits(text.substr(1))) {
      Fail(key, "must be \"#RRGGBB\" or \"#RRGGBBAA\", not " + Quoted(text));
    }
    // Takes the position of a pair and scales it to 0 to 1. In "#FF8000", channel(1) reads "FF" as
    // 255 and gives 1.0, channel(3) reads "80" as 128 and gives about 0.502, and channel(5) gives
    // 0.
    auto channel = [&](std::size_t at) { return static_cast<float>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16)) / 255.0f; };
    out = {channel(1), channel(3), channel(5), text.size() == 9 ? channel(7) : 1.0f};
    return;
  }
  const auto& items = value->items();
  bool numbers = value->isArray() && (items.size() == 3 || items.size() == 4);
  for (const TemplateValue& item : items) numbers = numbers && item.isNumber();
  if (!numbers) Fail(key, "must be [r, g, b] or [r, g, b, a] with numbers from 0 to 1, or \"#RRGGBB\"");
  out = {static_cast<float>(items[0].number()), static_cast<float>(items[1].number()), static_cast<float>(items[2].number()),
         items.size() == 4 ? static_cast<float>(items[3].number()) : 1.0f};
}

void SerializedFields::Read(std::string_view key, std::vector<std::string>& out) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  if (!value->isArray()) Fail(key, std::string("must be a list of texts, not ") + TemplateValue::KindName(value->kind()));
  // Filled apart from `out`, so a bad item halfway leaves the target as it was. On success the old
  // contents are replaced, not extended.
  std::vector<std::string> texts;
  for (const TemplateValue& item : value->items()) {
    if (!item.isString()) Fail(key, "must hold only texts");
    texts.push_back(item.text());
  }
  out = std::move(texts);
}

std::optional<int> SerializedFields::EnumIndex(std::string_view key, std::initializer_list<std::string_view> names) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return std::nullopt;
  int index = 0;
  for (std::string_view name : names) {
    // Names are compared exactly, including case. With the names Left and Right, "Right" gives 1.
    if (value->isString() && value->text() == name) return index;
    ++index;
  }
  // The number must be a valid position in `names`: with two names, 0 and 1 pass and 2 fails.
  if (value->isIntegral() && value->number() >= 0 && value->number() < static_cast<double>(names.size())) {
    return static_cast<int>(value->number());
  }
  std::string known;
  for (std::string_view name : names) known += (known.empty() ? "" : ", ") + std::string(name);
  // Fail does not return, so no value is needed after it.
  Fail(key, "must be one of " + known + " (or its number)");
}

// ---- nested objects ---------------------------------------------------------------------

std::optional<SerializedFields> SerializedFields::Object(std::string_view key) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return std::nullopt;
  if (!value->isObject()) Fail(key, std::string("must be an object, not ") + TemplateValue::KindName(value->kind()));
  // The nested object gets its own read marks, so its unread keys are reported separately; Take
  // has marked only the outer key.
  return SerializedFields(*build_, build_->Track(*value, state_->location + "." + std::string(key)));
}

// A missing key, null and an empty list all give an empty result. An entry that is not an object,
// null included, fails the template.
std::vector<SerializedFields> SerializedFields::Array(std::string_view key) const {
  const TemplateValue* value = Take(key);
  std::vector<SerializedFields> result;
  if (value == nullptr) return result;
  if (!value->isArray()) Fail(key, std::string("must be a list, not ") + TemplateValue::KindName(value->kind()));
  for (std::size_t i = 0; i < value->items().size(); ++i) {
    const TemplateValue& item = value->items()[i];
    std::string location = state_->location + "." + std::string(key) + "[" + std::to_string(i) + "]";
    // Goes to the build directly because `location` is already complete, such as "Root:
    // Menu.items[2]"; the member Fail would name only the list.
    if (!item.isObject()) build_->Fail(location, "must be an object");
    result.emplace_back(*build_, build_->Track(item, location));
  }
  return result;
}

// ---- references -------------------------------------------------------------------------

ReferenceTarget SerializedFields::ResolveReference(const TemplateValue& value, const std::string& key) const {
  // Matters for lists, where a null entry keeps its place as an empty target. A single reference
  // that is null is stopped earlier by Take.
  if (value.isNull()) return {};
  const TemplateValue* path = value.Find("ref");
  const TemplateValue* component = value.Find("component");
  bool shaped = value.isObject() && path != nullptr && path->isString() && (component == nullptr || component->isString());
  // Reference objects are not tracked, so CheckUnreadFields does not see them; this loop is what
  // catches a misspelt member.
  for (const auto& [member, item] : value.members()) shaped = shaped && (member == "ref" || member == "component");
  if (!shaped) Fail(key, "must be a reference {\"ref\": \"path\"} or {\"ref\": \"path\", \"component\": \"Type\"}");
  SceneObject* object = build_->Find(path->text());
  if (object == nullptr) Fail(key, "refers to " + Quoted(path->text()) + ", which is not a node of this tree");
  return {object, component != nullptr ? component->text() : std::string()};
}

Component* SerializedFields::FindComponent(const ReferenceTarget& target, const std::string& key) const {
  // Null here means that no component was named, and Resolve then searches by the field's own
  // type. It also covers an empty target, so `target.object` is not dereferenced below when it is
  // null.
  if (target.componentType.empty()) return nullptr;
  if (const ComponentType* type = ComponentFactory::Global().FindType(target.componentType)) {
    if (Component* found = type->find(*target.object)) return found;
  }
  // Second attempt by type name, for types that are not registered or whose own lookup found
  // nothing. The first match in the object's component order is taken.
  for (const auto& component : target.object->components()) {
    if (component->typeName() == target.componentType) return component.get();
  }
  Fail(key, "refers to a " + target.componentType + " on " + Quoted(target.object->transform().path()) + ", which has none");
}

void SerializedFields::ReadReference(std::string_view key, std::function<void(const ReferenceTarget&)> assign) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  // The key is copied because its string_view may be gone when the step runs. Copying the reader
  // is enough, as the state it points to keeps its address in the build's deque.
  build_->Defer([self = *this, value, key = std::string(key), assign = std::move(assign)] { assign(self.ResolveReference(*value, key)); });
}

void SerializedFields::ReadReferenceList(std::string_view key, std::function<void(const std::vector<ReferenceTarget>&)> assign) const {
  const TemplateValue* value = Take(key);
  if (value == nullptr) return;
  if (!value->isArray()) Fail(key, std::string("must be a list of references, not ") + TemplateValue::KindName(value->kind()));
  build_->Defer([self = *this, value, key = std::string(key), assign = std::move(assign)] {
    std::vector<ReferenceTarget> targets;
    for (const TemplateValue& item : value->items()) targets.push_back(self.ResolveReference(item, key));
    // Handed over as a whole once each entry is resolved. An empty list still calls `assign`,
    // while a missing or null key does not.
    assign(targets);
  });
}

// ---- bound callbacks --------------------------------------------------------------------

void SerializedFields::ReadBoundCalls(std::string_view key, ArgumentKind eventKind,
                                      std::function<void(std::vector<BoundCall>)> bind) const {
  // Called now rather than in the deferred step, so the shape of the list is checked at once and
  // each entry is tracked for unread keys.
  std::vector<SerializedFields> entries = Array(key);
  if (entries.empty()) return;
  build_->Defer([entries, eventKind, bind = std::move(bind)] {
    std::vector<BoundCall> calls;
    for (const SerializedFields& entry : entries) {
      std::string method;
      // This and the Take calls below mark the entry's keys only while the step runs, which is why
      // CheckUnreadFields has to come after RunDeferred.
      entry.Read("method", method);
      if (method.empty()) entry.Fail("method", "must name the method to call");
      const TemplateValue* targetValue = entry.Take("target");
      if (targetValue == nullptr) entry.Fail("target", "must refer to the component to call: {\"ref\": \"path\", \"component\": \"Type\"}");
      ReferenceTarget target = entry.ResolveReference(*targetValue, "target");
      // Methods are looked up by component type, so the type must be named. The check also rules
      // out the null result of FindComponent, so `component` can be used below without a test.
      if (target.componentType.empty()) entry.Fail("target", "must name the component type whose method is called");
      const MethodEntry* found = ComponentFactory::Global().FindMethod(target.componentType, method);
      if (found == nullptr) entry.Fail("method", Quoted(method) + " is not a registered method of " + target.componentType);
      Component* component = entry.FindComponent(target, "target");
      BoundCall call{component->handle(), *found, std::nullopt,
                     target.componentType + "." + method + " on " + target.object->transform().path()};
      // A null argument counts as not given, and the event's value is used instead.
      if (const TemplateValue* argument = entry.Take("argument")) {
        if (found->argument == ArgumentKind::None) entry.Fail("argument", "is given, but " + method + " takes no argument");
        call.argument = ArgumentFrom(*argument, found->argument);
        if (!call.argument) entry.Fail("argument", std::string("must be ") + ArgumentKindName(found->argument) + " for " + method);
      } else if (found->argument != ArgumentKind::None && found->argument != eventKind &&
                 !(found->argument == ArgumentKind::Float && eventKind == ArgumentKind::Int)) {
        // Without a written argument, a method passes if it takes nothing, takes the event's kind,
        // or takes a float from an integer event. A text event on a float method ends here.
        entry.Fail("method", method + " takes " + ArgumentKindName(found->argument) + ", but this event passes " +
                                 ArgumentKindName(eventKind) + "; give an \"argument\"");
      }
      calls.push_back(std::move(call));
    }
    // Reached only when all entries are valid, so a bad one binds none of the list.
    bind(std::move(calls));
  });
}

}  // namespace tilehaven
