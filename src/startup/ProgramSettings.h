// ProgramSettings: the Lua program's own settings, for the program to read.
//
// An app declares them with their defaults in app.json's object "lua" ({"lua": {"bot": 0}});
// `tilehaven run --set bot=1` changes one by its plain name. The shell only carries them: what
// they mean is the program's business (the sample hall's bot reads "bot"). Set once before the
// entry scene starts; the process reset empties them.
#pragma once

#include <map>
#include <optional>
#include <string>

class ProgramSettings {
 public:
  static void Set(std::map<std::string, std::string> values);
  // The value as text, or nothing when the app declares no such setting.
  static std::optional<std::string> Get(const std::string& name);

 private:
  static std::map<std::string, std::string> values_;
};
