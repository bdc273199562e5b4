// The preferences store: texts, 32-bit floats and 32-bit integers by key, kept across runs.
//
// Loaded from "preferences.json" in the writable data directory on first use; changes live in
// memory until Save, which replaces the file atomically (files::WriteAtomically), so a crash
// leaves either the old or the new store. A missing file is an empty store. A file that cannot
// be read or parsed is reported once as a console warning naming it and treated as empty; it
// stays on disk until the next Save replaces it.
//
// As in a game engine's player preferences, each key holds one value of one type; a getter
// returns its default when the key is missing or holds another type, and a setter replaces
// value and type. Keys and texts must be valid UTF-8 (std::invalid_argument otherwise).
//
// File format (keys sorted; floats as numbers, or "NaN", "Infinity", "-Infinity"):
//   { "format": 1,
//     "values": { "notFirstEnterGame": { "type": "string", "value": "true" },
//                 "AudioSourceVolume/music": { "type": "float", "value": 0.5 },
//                 "launches": { "type": "int", "value": 3 } } }
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/util/result.h"

namespace tilehaven {

class Preferences {
 public:
  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static void SetString(std::string_view key, std::string_view value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void SetFloat(std::string_view key, float value);
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Writes the whole store. On failure the error is logged to the console log (naming the
  // file and the cause), the store stays in memory and the failure says the same; a later Save
  // retries.
  static Status Save();

  // The file the store is loaded from and saved to.
  static std::filesystem::path FilePath();

  // Forgets the store without saving, as a crash would; the next use loads the file again
  // from the current AppPaths. Part of the platform's process reset.
  static void Reset();
};

}  // namespace tilehaven
