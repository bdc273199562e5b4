// The process-wide answer size limits.
#include "resources/answer_limits.h"

#include "platform/process_reset.h"

namespace OrvoABManager {
namespace {

AnswerLimits& Limits() {
  static AnswerLimits limits;
  // The static initialiser registers the reset once, on the first call; the lambda needs no
  // capture because `limits` is static too.
  static const bool registered = (tilehaven::RegisterProcessReset([] { limits = AnswerLimits(); }), true);
  (void)registered;
  return limits;
}

}  // namespace

const AnswerLimits& AnswerLimits::Current() { return Limits(); }

void AnswerLimits::Set(AnswerLimits limits) { Limits() = limits; }

}  // namespace OrvoABManager
