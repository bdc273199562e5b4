// The Android bridge stand-in: static calls on Android classes, and calls from the Android side.
//
// On the phone the shell reaches the channel and payment SDKs through static methods of Java
// classes, and the Android side calls back by naming a scene object and one of its methods.
// Here the Android side is whatever registers handlers: a class is a set of static methods by
// name, each answering with a value. Calls are only possible while the application claims to
// run on Android; off Android nothing is ever called, and trying is misuse.
//
// Calls from the Android side (SendMessage) are queued and delivered on the frame thread in the
// I/O poll at the start of the next frame, as the phone delivers them on the main thread: to
// every component of the first active scene object with that name that has the method
// registered for template callbacks (ComponentFactory), taking a text or nothing. A message
// nobody receives is reported as a console warning.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tilehaven {

using AndroidValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string>;

// A failure on the Android side: no such class or method, a handler that threw, a wrong result.
class AndroidException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AndroidBridge {
 public:
  using StaticMethod = std::function<AndroidValue(const std::vector<AndroidValue>& arguments)>;

  // ---- the Android side ----
  static void RegisterStaticMethod(const std::string& className, const std::string& methodName, StaticMethod method);
  static void UnregisterClass(const std::string& className);
  // Queues a call of `methodName` with `message` on the scene object `objectName`. Needs an
  // engine (std::logic_error otherwise).
  static void SendMessage(std::string objectName, std::string methodName, std::string message);
  static std::size_t pendingMessageCount();

  // ---- the shell's side ----
  // Misuse off Android: std::logic_error. An unknown class or method, or a handler that throws,
  // is an AndroidException naming the class and the method.
  static AndroidValue CallStatic(const std::string& className, const std::string& methodName, const std::vector<AndroidValue>& arguments);

  // Forgets every class and drops undelivered messages; part of the platform's process reset.
  static void Reset();
};

inline AndroidValue ToAndroidValue(const char* text) { return std::string(text); }
template <class T>
AndroidValue ToAndroidValue(const T& value) {
  return AndroidValue(value);
}

// A Java class as the shell sees it: `AndroidJavaClass("com.x.Util").CallStatic<int>("Get")`.
class AndroidJavaClass {
 public:
  explicit AndroidJavaClass(std::string className) : className_(std::move(className)) {}
  const std::string& className() const { return className_; }

  template <class... Args>
  void CallStatic(const std::string& methodName, const Args&... arguments) const {
    AndroidBridge::CallStatic(className_, methodName, {ToAndroidValue(arguments)...});
  }
  // The result must have the asked type (AndroidException otherwise).
  template <class R, class... Args>
  R CallStatic(const std::string& methodName, const Args&... arguments) const {
    AndroidValue result = AndroidBridge::CallStatic(className_, methodName, {ToAndroidValue(arguments)...});
    if (const R* typed = std::get_if<R>(&result)) return *typed;
    throw AndroidException(className_ + "." + methodName + " did not answer with a value of the type the caller expects");
  }

 private:
  std::string className_;
};

}  // namespace tilehaven
