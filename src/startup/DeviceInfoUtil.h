// DeviceInfoUtil: device identifiers for the Lua side, on the entry object.
//
// `imei` and `oaid` start empty and only Lua writes them; Init is the hook start-up calls, and
// gathers nothing: the shell reads no device identifiers of its own.
#pragma once

#include <string>

#include "platform/component.h"

class DeviceInfoUtil : public tilehaven::Component {
 public:
  std::string typeName() const override { return "DeviceInfoUtil"; }

  static std::string imei;
  static std::string oaid;

  void Init() {}

  static void Reset();
};
