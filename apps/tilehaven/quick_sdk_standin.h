// A stand-in for the Android channel SDK class com.corvane.tilehaven.QuickUtil.
//
// Registered with the Android bridge, so that the shell's Android path (`--platform Android`)
// runs here: "Init" records the receiver and callback names it is given, "GetChannelType"
// answers the channel number of the setting "android.channel". "Login" and "Pay(order)" play the
// SDK's side of a login or a payment: with a canned answer (the settings "android.login_answer"
// and "android.pay_answer") they call back "OnQuickLoginCallback" or "OnQuickPay" on the
// receiver with that text, as the phone's SDK would once the user is done; without one they
// only log that nothing answers, and a person or a test answers with --native or the control
// input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class AppSettings;

namespace tilehaven::cli {

struct QuickSdkAnswers {
  std::int32_t channel = 0;
  std::optional<std::string> login;
  std::optional<std::string> pay;

  // From "android.channel", "android.login_answer" and "android.pay_answer"; a channel that is
  // not a whole number throws std::runtime_error naming the setting.
  static QuickSdkAnswers FromSettings(const AppSettings& settings);
};

void RegisterQuickSdkStandIn(QuickSdkAnswers answers);

}  // namespace tilehaven::cli
