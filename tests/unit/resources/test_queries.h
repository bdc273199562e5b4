// Version queries for tests: a plain one whose answer, delay and failure a test chooses, and
// kinds that are no version queries at all.
#pragma once

#include <string>

#include "platform/component.h"
#include "resources/IGetProjectVersion.h"

namespace checktest {

// Answers after `pollsBeforeDone` isDone() polls (0: at once). Counts what happened to it.
class ScriptedQuery : public OrvoABManager::IGetProjectVersion {
 public:
  struct Script {
    int pollsBeforeDone = 0;
    std::string version = "7";
    std::string failure;
    int created = 0;
    int destroyed = 0;
    int calls = 0;
    std::string askedFor;
  };
  static Script& script() {
    static Script value;
    return value;
  }

  ScriptedQuery() { ++script().created; }
  ~ScriptedQuery() override { ++script().destroyed; }
  void GetProjectVersion(const std::string& projectName) override {
    ++script().calls;
    script().askedFor = projectName;
    remaining_ = script().pollsBeforeDone;
  }
  bool isDone() override { return remaining_-- <= 0; }
  std::string Result() override { return script().version; }
  std::string Error() override { return script().failure; }

 private:
  int remaining_ = 0;
};

// A derived plain query: its base is given when its kind is registered.
class DerivedQuery : public ScriptedQuery {};

// Registered only by the instance form's test (kinds live for the process).
class InstanceOnlyQuery : public ScriptedQuery {};

// A component that is no version query.
class NotAQuery : public tilehaven::Component {};

// A version query that cannot be made.
class AbstractQuery : public OrvoABManager::IGetProjectVersion {
 public:
  virtual void Extra() = 0;
};

}  // namespace checktest
