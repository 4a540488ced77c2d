#include "clientlib/json_record.h"

#include <gtest/gtest.h>

namespace mqdz::client {
namespace {

struct Sample {
  std::string name = "initial";
  bool flag = false;
};

struct Case {
  const char* label;
  const char* json;
  const char* error;  // nullptr: success
  const char* name;   // expected afterwards
  bool flag;
};

TEST(DecodeRecord, MatchesKeysIgnoringCaseAndRefusesWrongTypes) {
  const Case cases[] = {
      {"exact keys", R"({"name":"x","flag":true})", nullptr, "x", true},
      {"other letter case", R"({"NAME":"x","Flag":true})", nullptr, "x", true},
      {"later key for the same field wins", R"({"name":"exact","NAME":"folded"})", nullptr,
       "folded", false},
      {"later key wins either way", R"({"NAME":"folded","name":"exact"})", nullptr, "exact", false},
      {"unknown keys ignored", R"({"other":[1,2],"name":"x","more":{"a":1}})", nullptr, "x", false},
      {"null leaves the field", R"({"name":null,"flag":null})", nullptr, "initial", false},
      {"top-level null changes nothing", "null", nullptr, "initial", false},
      {"blanks around", " \n{\"name\":\"x\"}\n ", nullptr, "x", false},
      {"number for text", R"({"name":5})", "键 \"name\" 的值不是文本", "initial", false},
      {"text for boolean", R"({"flag":"true"})", "键 \"flag\" 的值不是布尔值", "initial", false},
      {"array", "[1]", "需要 JSON 对象，收到 array", "initial", false},
      {"string", "\"x\"", "需要 JSON 对象，收到 string", "initial", false},
  };
  for (const auto& c : cases) {
    Sample sample;
    auto result = decodeRecord(c.json, {{"name", &sample.name}, {"flag", &sample.flag}});
    if (c.error == nullptr) {
      ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
      EXPECT_EQ(sample.name, c.name) << c.label;
      EXPECT_EQ(sample.flag, c.flag) << c.label;
    } else {
      ASSERT_FALSE(result.ok()) << c.label;
      EXPECT_EQ(result.error(), c.error) << c.label;
    }
  }
}

TEST(DecodeRecord, InvalidJsonFailsWithTheParserMessage) {
  for (const char* text : {"{\"name\":\"x\"", "{\"name\":\"x\"} trailing", "", "oops"}) {
    std::string name;
    auto result = decodeRecord(text, {{"name", &name}});
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_NE(result.error().find("parse error"), std::string::npos) << result.error();
    EXPECT_EQ(result.error().find("[json.exception"), std::string::npos) << result.error();
  }
}

TEST(DecodeRecord, AnExactFieldNameWinsOverAFoldedOne) {
  std::string lower;
  std::string upper;
  RecordRef record{{"name", &lower}, {"Name", &upper}};
  ASSERT_TRUE(decodeRecord(R"({"Name":"to upper","NAME":"to first folded"})", record).ok());
  EXPECT_EQ(upper, "to upper");
  EXPECT_EQ(lower, "to first folded");
}

}  // namespace
}  // namespace mqdz::client
