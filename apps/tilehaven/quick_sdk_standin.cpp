// The channel SDK stand-in.
#include "quick_sdk_standin.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/services/android_bridge.h"
#include "platform/services/console_log.h"
#include "startup/app_settings.h"

namespace tilehaven::cli {
namespace {

// Registers four static methods of this Java class with the Android bridge, so that code calling
// the SDK gets answers without a phone. FromSettings collects the canned answers, and
// RegisterQuickSdkStandIn binds them into the handlers. Init, Login and Pay share one SdkState:
// Init writes the receiver's name, and the other two read it when they call back.
constexpr const char* kClass = "com.corvane.tilehaven.QuickUtil";

// The receiver Init named; "Game" before Init, as the shell always names it.
struct SdkState {
  std::string receiver = "Game";
};

// Answers a login or payment with the canned text, or says that nobody does.
AndroidBridge::StaticMethod Answering(std::shared_ptr<SdkState> state, std::string method, std::string callback,
                                      std::optional<std::string> answer, std::string setting) {
  // `state` is a shared pointer, so the receiver is looked up at call time and an Init made after
  // registration still takes effect. The strings are copies, because the handler outlives this
  // function's parameters.
  return [state, method, callback, answer, setting](const std::vector<AndroidValue>&) -> AndroidValue {
    if (!answer) {
      ConsoleLog::Log("QuickUtil stand-in: " + method + ": no canned answer (set " + setting +
                      "); answer with --native or the control input (native " + callback + " PARAM)");
      return {};
    }
    ConsoleLog::Log("QuickUtil stand-in: " + method + " answers " + callback);
    AndroidBridge::SendMessage(state->receiver, callback, *answer);
    return {};
  };
}

}  // namespace

QuickSdkAnswers QuickSdkAnswers::FromSettings(const AppSettings& settings) {
  tilehaven::Result<int> channel = settings.Integer("android.channel", 0);
  if (!channel) throw std::runtime_error(channel.error());
  QuickSdkAnswers answers;
  answers.channel = channel.value();
  // Presence is tested apart from the text: a setting that is there but empty is still an answer
  // and calls back with an empty parameter, while an absent one leaves the optional unset.
  if (settings.Has("android.login_answer")) answers.login = settings.Text("android.login_answer");
  if (settings.Has("android.pay_answer")) answers.pay = settings.Text("android.pay_answer");
  return answers;
}

void RegisterQuickSdkStandIn(QuickSdkAnswers answers) {
  // The handlers' copies of this pointer keep the state alive after the function returns.
  auto state = std::make_shared<SdkState>();
  AndroidBridge::RegisterStaticMethod(kClass, "Init", [state](const std::vector<AndroidValue>& arguments) -> AndroidValue {
    // The size test guards the indexing, and get_if yields null for an argument that is not a
    // string, so a wrong count and a wrong type both end in the one check below.
    const std::string* receiver = arguments.size() == 2 ? std::get_if<std::string>(&arguments[0]) : nullptr;
    const std::string* callback = arguments.size() == 2 ? std::get_if<std::string>(&arguments[1]) : nullptr;
    if (receiver == nullptr || callback == nullptr) {
      throw std::invalid_argument("QuickUtil.Init takes the receiver object's name and the callback method's name");
    }
    state->receiver = *receiver;
    // The callback name is only logged; Login and Pay use their own fixed names.
    ConsoleLog::Log("QuickUtil stand-in: Init(" + *receiver + ", " + *callback + ")");
    return {};
  });
  AndroidBridge::RegisterStaticMethod(kClass, "GetChannelType",
                                      [channel = answers.channel](const std::vector<AndroidValue>&) -> AndroidValue { return channel; });
  AndroidBridge::RegisterStaticMethod(kClass, "Login",
                                      Answering(state, "Login", "OnQuickLoginCallback", answers.login, "android.login_answer"));
  AndroidBridge::RegisterStaticMethod(kClass, "Pay", Answering(state, "Pay", "OnQuickPay", answers.pay, "android.pay_answer"));
}

}  // namespace tilehaven::cli
