// The app's build settings: app.json with dotted keys for nested objects, --set overrides, and
// errors for what the shell does not know.
#include <gtest/gtest.h>

#include "startup/app_settings.h"

namespace {

// "screen": {"width": 800} is read back as "screen.width". The fallback passed to Integer() counts
// only while a known key has no value: "android.channel" gives 6001 at first, and 23 once
// overridden, even though the fallback is then 0.
TEST(AppSettingsTest, NestedObjectsGiveDottedKeysAndOverridesReplaceValues) {
  auto settings = AppSettings::FromJson(
      R"({"name": "hall", "url": "https://a/v1", "agreementHost": "h", "screen": {"width": 800, "height": 600}})", "app.json");
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings.value().Text("url"), "https://a/v1");
  EXPECT_EQ(settings.value().Integer("screen.width", 0).value(), 800);
  EXPECT_EQ(settings.value().Integer("android.channel", 6001).value(), 6001);
  EXPECT_TRUE(settings.value().CheckRequired());

  ASSERT_TRUE(settings.value().Override("url=http://127.0.0.1:9/v1?a=b"));
  ASSERT_TRUE(settings.value().Override("android.channel=23"));
  EXPECT_EQ(settings.value().Text("url"), "http://127.0.0.1:9/v1?a=b");
  EXPECT_EQ(settings.value().Integer("android.channel", 0).value(), 23);

  // Override() accepts any text for a known key. The wrong type shows when the value is read:
  // Integer() reports an error rather than quietly returning the fallback 0.
  ASSERT_TRUE(settings.value().Override("screen.width=wide"));
  EXPECT_FALSE(settings.value().Integer("screen.width", 0));
}

TEST(AppSettingsTest, UnknownKeysBadValuesAndMissingRequiredKeysAreErrors) {
  // In order: an unknown key, an unknown nested key, a boolean, an array, a root that is no
  // object, and JSON that is cut short.
  for (const char* text : {R"({"urll": "x"})", R"({"screen": {"depth": 3}})", R"({"url": true})", R"({"url": [1]})", "[]", "{"}) {
    EXPECT_FALSE(AppSettings::FromJson(text, "app.json")) << text;
  }
  // A missing required key does not fail the parsing. It is reported by CheckRequired(), whose
  // error names the key.
  auto partial = AppSettings::FromJson(R"({"url": "https://a/v1"})", "app.json");
  ASSERT_TRUE(partial);
  tilehaven::Status complete = partial.value().CheckRequired();
  EXPECT_FALSE(complete);
  EXPECT_NE(complete.error().find("agreementHost"), std::string::npos);
  // The three refusals are an unknown key, an empty key and a text without '='.
  EXPECT_FALSE(partial.value().Override("colour=blue"));
  EXPECT_FALSE(partial.value().Override("=x"));
  EXPECT_FALSE(partial.value().Override("url"));
}

// Both "bot=1" and "lua.bot_name=..." reach the settings declared under "lua". ProgramSettings()
// returns them under the plain names and as texts, so the number 0 replaced by 1 comes back as
// "1".
TEST(AppSettingsTest, TheProgramsOwnSettingsAreDeclaredUnderLuaAndSetByTheirPlainNames) {
  auto settings = AppSettings::FromJson(R"({"url": "u", "agreementHost": "h", "lua": {"bot": 0, "bot_name": "东风"}})", "app.json");
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_TRUE(settings.value().Override("bot=1"));
  ASSERT_TRUE(settings.value().Override("lua.bot_name=西风"));
  EXPECT_EQ(settings.value().ProgramSettings(), (std::map<std::string, std::string>{{"bot", "1"}, {"bot_name", "西风"}}));
  // Only what app.json declares exists, and a shell setting keeps its own name.
  EXPECT_FALSE(settings.value().Override("bots=1"));
  EXPECT_FALSE(settings.value().Override("lua.bots=1"));
  ASSERT_TRUE(settings.value().Override("url=v"));
  EXPECT_EQ(settings.value().Text("url"), "v");
  EXPECT_EQ(settings.value().ProgramSettings().count("url"), 0u);
  EXPECT_FALSE(AppSettings::FromJson(R"({"lua": {"bot": true}})", "app.json")) << "texts and whole numbers only";
}

}  // namespace
