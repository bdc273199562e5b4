// The Android bridge stand-in: registered static methods, and queued calls into scene objects.
#include "platform/services/android_bridge.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "platform/engine.h"
#include "platform/engine_impl.h"
#include "platform/io_pump.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"
#include "platform/templates/component_factory.h"

namespace tilehaven {
namespace {

struct Message {
  std::string objectName;
  std::string methodName;
  std::string text;
};

// Declared ahead of its definition because MessagePump::Poll calls it, while the body needs
// DeliverTo further down.
void Deliver(const Message& message);

// Delivers queued messages in the I/O poll at the start of a frame; never busy, never waits.
class MessagePump : public IoPump {
 public:
  // The engine's list holds raw pointers, so the pump takes itself off before its memory goes. The
  // engine may already be gone by then, for instance when the static state is torn down at exit,
  // hence the check.
  ~MessagePump() override {
    if (Engine::exists()) Engine::Current().RemoveIoPump(*this);
  }
  void Poll() override {
    if (queue.empty()) return;  // an empty deque still allocates: not every frame for nothing
    // Messages sent while delivering wait for the next frame, as they would on the phone.
    std::deque<Message> batch = std::exchange(queue, {});
    for (const Message& message : batch) Deliver(message);
  }
  bool busy() const override { return false; }
  void WaitFor(std::chrono::nanoseconds) override {}

  // Searches the current engine's list instead of remembering a flag: repeated sends add the pump
  // once, and a pump that outlives one engine is added to the next.
  void EnsurePolled() {
    Engine& engine = Engine::Current();
    const std::vector<IoPump*>& pumps = engine.internals().pumps;
    if (std::find(pumps.begin(), pumps.end(), this) == pumps.end()) engine.AddIoPump(*this);
  }

  std::deque<Message> queue;
};

struct BridgeState {
  std::map<std::string, std::map<std::string, AndroidBridge::StaticMethod>> classes;
  // Null until the first SendMessage, and again after Reset; pendingMessageCount counts that as
  // zero.
  std::unique_ptr<MessagePump> pump;
};

// Built on first use, so handlers can be registered from other static initializers whatever order
// those run in.
BridgeState& State() {
  static BridgeState state;
  return state;
}

// The initializer runs for its side effect, hooking Reset into the process reset; the comma
// operator supplies the value to store.
const bool registered = (RegisterProcessReset([] { AndroidBridge::Reset(); }), true);

// Returns true only when the method was called. The text goes to a method that takes a string and
// is dropped for one that takes nothing; any other argument kind is refused with a warning.
bool DeliverTo(Component& component, const Message& message) {
  const MethodEntry* method = ComponentFactory::Global().FindMethod(component.typeName(), message.methodName);
  if (method == nullptr) return false;
  if (method->argument == ArgumentKind::None) {
    method->call(component, MethodArgument{});
  } else if (method->argument == ArgumentKind::String) {
    method->call(component, MethodArgument(message.text));
  } else {
    ConsoleLog::Warning("Android message " + message.objectName + "." + message.methodName + ": the method of " + component.typeName() +
                        " takes a " + ArgumentKindName(method->argument) + ", not the text a message carries");
    return false;
  }
  return true;
}

// The name is looked up at delivery, not when the message was sent, so an object created or
// renamed in between can still receive it.
void Deliver(const Message& message) {
  SceneObject* object = Engine::Current().FindObject(message.objectName);
  if (object == nullptr) {
    ConsoleLog::Warning("Android message " + message.objectName + "." + message.methodName + ": no active scene object is named \"" +
                        message.objectName + "\"");
    return;
  }
  bool received = false;
  // A copy: a receiver may add or remove components.
  std::vector<std::shared_ptr<Component>> components = object->components();
  for (const auto& component : components) {
    // The copied pointers keep each component alive, but an earlier receiver may have destroyed
    // one that is still to come.
    if (component->gone()) continue;
    try {
      // The call stands left of the || so that every component gets the message. The other way
      // round, the first receiver would short-circuit the rest.
      received = DeliverTo(*component, message) || received;
    } catch (const std::exception& error) {
      // A method that throws was found and called, so the message counts as received. The error is
      // logged and the remaining components still get their turn.
      received = true;
      ConsoleLog::Exception(error.what(), "  at Android message " + message.objectName + "." + message.methodName);
    }
  }
  if (!received) {
    ConsoleLog::Warning("Android message " + message.objectName + "." + message.methodName +
                        ": no component of that object has the method");
  }
}

}  // namespace

// Registering the same class and method again replaces the handler. An empty one is refused here,
// where the mistake is made, instead of failing at the first call.
void AndroidBridge::RegisterStaticMethod(const std::string& className, const std::string& methodName, StaticMethod method) {
  if (!method) throw std::invalid_argument("AndroidBridge: no handler given for " + className + "." + methodName);
  State().classes[className][methodName] = std::move(method);
}

void AndroidBridge::UnregisterClass(const std::string& className) { State().classes.erase(className); }

void AndroidBridge::SendMessage(std::string objectName, std::string methodName, std::string message) {
  BridgeState& state = State();
  if (!state.pump) state.pump = std::make_unique<MessagePump>();
  // Comes before the push: without an engine this throws, and no message is left in the queue.
  state.pump->EnsurePolled();
  state.pump->queue.push_back({std::move(objectName), std::move(methodName), std::move(message)});
}

std::size_t AndroidBridge::pendingMessageCount() {
  const BridgeState& state = State();
  return state.pump ? state.pump->queue.size() : 0;
}

// The platform check comes first, so off Android the caller gets a logic_error even for a class
// that was never registered.
AndroidValue AndroidBridge::CallStatic(const std::string& className, const std::string& methodName,
                                       const std::vector<AndroidValue>& arguments) {
  if (Application::platform() != RuntimePlatform::Android) {
    throw std::logic_error(std::string("AndroidBridge: ") + className + "." + methodName + " called while running as " +
                           RuntimePlatformName(Application::platform()) + "; Android classes exist only on Android");
  }
  const auto& classes = State().classes;
  auto found = classes.find(className);
  if (found == classes.end()) throw AndroidException("java.lang.ClassNotFoundException: " + className);
  auto method = found->second.find(methodName);
  if (method == found->second.end()) {
    throw AndroidException("java.lang.NoSuchMethodError: no static method " + methodName + " in class " + className);
  }
  // A copy: the handler may register or remove methods while it runs.
  StaticMethod call = method->second;
  // An AndroidException thrown by the handler is itself a std::exception, so it is wrapped too and
  // gains the class and method name.
  try {
    return call(arguments);
  } catch (const std::exception& error) {
    throw AndroidException(className + "." + methodName + " failed: " + error.what());
  }
}

void AndroidBridge::Reset() {
  BridgeState& state = State();
  state.classes.clear();
  // Destroying the pump drops its queue and takes it off the engine's list; the next SendMessage
  // makes a new one.
  state.pump.reset();
}

}  // namespace tilehaven
