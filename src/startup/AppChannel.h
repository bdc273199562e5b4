// AppChannel: the distribution channel numbers a build can report.
#pragma once

#include <cstdint>

enum class AppChannel : std::int32_t {
  Offical = 6001,
  Apple = 6002,
  Oppo = 23,
  Vivo = 17,
  Huawei = 24,
  Xiaomi = 15,
  Tencent = 32,
  Douyin = 1058,
  Kuaishou = 642,
  Quick = 0,
  UC = 6003,
};
