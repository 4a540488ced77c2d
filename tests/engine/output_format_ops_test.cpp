// The output format and its qualities as the views, the command line and the engine read them.
#include <gtest/gtest.h>

#include "engine/ops/process_ops.h"
#include "engine/protocol/protocol.h"

namespace mqdz {
namespace {

using nlohmann::json;

// What the engine reads after the pool wrote `ops` into a request and sent it.
ProcessOps overTheWire(const ProcessOps& ops) {
  // Dumps the header to text and parses it again, so the options go through real JSON and not just
  // through a copied struct.
  const auto header = parseHeader(dumpHeader(processRequestHeader({"a.png", "", {}}, ops, {})));
  EXPECT_TRUE(header.has_value());
  auto request = readProcessRequest(*header, {});
  EXPECT_TRUE(request.ok());
  return request->ops;
}

ProcessOps compressWith(const char* field, const json& value) {
  return opsFromJson(json{{"compress", {{"enabled", true}, {field, value}}}});
}

TEST(OutputFormatOps, OnlyTheExactNamesChooseAFormat) {
  // Matching is exact: other case, a leading space, an array around the name and values that
  // aren't strings all fall back to Keep, as null does.
  const std::pair<json, OutputFormat> cases[] = {
      {json("webp"), OutputFormat::Webp}, {json("avif"), OutputFormat::Avif},
      {json("keep"), OutputFormat::Keep}, {json(), OutputFormat::Keep},
      {json("WEBP"), OutputFormat::Keep}, {json(" avif"), OutputFormat::Keep},
      {json("jpeg"), OutputFormat::Keep}, {json(1), OutputFormat::Keep},
      {json(true), OutputFormat::Keep},   {json::array({"webp"}), OutputFormat::Keep},
  };
  for (const auto& [value, format] : cases) {
    const ProcessOps ops = compressWith("outputFormat", value);
    EXPECT_EQ(outputFormatOf(ops), format) << value.dump();
    EXPECT_EQ(outputFormatOf(overTheWire(ops)), format) << value.dump();
  }
  EXPECT_EQ(outputFormatOf(opsFromJson(json{{"compress", {{"enabled", true}}}})),
            OutputFormat::Keep)
      << "missing";
  EXPECT_EQ(outputFormatOf(opsFromJson(json{{"resize", {{"width", 10}}}})), OutputFormat::Keep)
      << "no compress record";
}

TEST(OutputFormatOps, QualitiesAreReadLikeParseIntWithTheirDefaultsAndLimits) {
  // Null takes the defaults 75 and 60, but text without leading digits does not: "abc" gives 0.
  // Fractions are cut, 85.9 to 85, and digits count up to the first other character, "42px" to 42.
  // Results stay within 0 and 100, so -5 gives 0 and 1e300 gives 100.
  const struct {
    json value;
    int webp;
    int avif;
  } cases[] = {
      {json(), 75, 60},     {json(0), 0, 0},         {json(100), 100, 100},
      {json(85.9), 85, 85}, {json("42px"), 42, 42},  {json(" 7"), 7, 7},
      {json(-5), 0, 0},     {json(150), 100, 100},   {json("abc"), 0, 0},
      {json(true), 0, 0},   {json(1e300), 100, 100}, {json("99999999999999999999"), 100, 100},
  };
  for (const auto& c : cases) {
    // The record has no "enabled" field here; the qualities are read all the same.
    const ProcessOps ops =
        opsFromJson(json{{"compress", {{"webpQuality", c.value}, {"avifQuality", c.value}}}});
    EXPECT_EQ(webpQualityOf(ops), c.webp) << c.value.dump();
    EXPECT_EQ(avifQualityOf(ops), c.avif) << c.value.dump();
    // Values already defaulted and limited are read a second time behind the wire, and that
    // reading must not alter them.
    const ProcessOps sent = overTheWire(ops);
    EXPECT_EQ(webpQualityOf(sent), c.webp) << c.value.dump();
    EXPECT_EQ(avifQualityOf(sent), c.avif) << c.value.dump();
  }
  const ProcessOps none = opsFromJson(json{{"crop", {{"enabled", false}}}});
  EXPECT_EQ(webpQualityOf(none), 75);
  EXPECT_EQ(avifQualityOf(none), 60);
}

TEST(OutputFormatOps, SurviveTheWireBesideTheOtherFields) {
  // webpQuality is given as text here and must come back as the number 90.
  const ProcessOps ops = opsFromJson(json::parse(R"({
    "compress": {"enabled": true, "jpgQuality": 80, "outputFormat": "avif",
                 "webpQuality": "90", "avifQuality": 33}
  })"));
  const ProcessOps back = overTheWire(ops);
  ASSERT_TRUE(back.compress);
  EXPECT_TRUE(back.compress->enabled);
  EXPECT_EQ(back.compress->jpgQuality, 80);
  EXPECT_EQ(back.compress->outputFormat, OutputFormat::Avif);
  EXPECT_EQ(back.compress->webpQuality, 90);
  EXPECT_EQ(back.compress->avifQuality, 33);
  // Comparing the JSON of both sides covers the fields that aren't checked one by one above.
  EXPECT_EQ(opsToJson(back), opsToJson(ops));
  EXPECT_EQ(opsToJson(back)["compress"]["outputFormat"], "avif");
}

}  // namespace
}  // namespace mqdz
