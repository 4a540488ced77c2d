/*
 * Checks how loosely typed JSON operations become ProcessOps and which quality settings follow
 * from them. Most tests parse a small JSON value through opsFromJson and assert on the typed
 * records; several also send the result through a request header and back, since both sides of the
 * connection must reach the same outcome. Tables pair one input with its expected value, so a
 * single loop covers numbers, text, null and booleans. An empty optional stands for something not
 * requested, which is why presence is asserted before a record is read.
 */
#include "engine/ops/process_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/protocol/protocol.h"

namespace mqdz {
namespace {

using nlohmann::json;

ProcessOps opsOf(const char* text) {
  return opsFromJson(json::parse(text));
}

// What the engine reads after the pool wrote `ops` into a request and sent it.
ProcessOps overTheWire(const ProcessOps& ops) {
  // The header goes through text instead of being handed over as a json object, because nlohmann's
  // dump turns NaN and infinities into null; only a real text trip shows whether such values
  // survive.
  const auto header = parseHeader(dumpHeader(processRequestHeader({"a.png", "", {}}, ops, {})));
  // EXPECT is used because gtest's ASSERT macros need a function returning void.
  EXPECT_TRUE(header.has_value());
  auto request = readProcessRequest(*header, {});
  EXPECT_TRUE(request.ok());
  return request->ops;
}

TEST(ProcessOps, ReadsTheViewsShapeIntoTypedValues) {
  const ProcessOps ops = opsOf(R"({
    "crop": {"enabled": true, "region": {"x": "10", "y": 2.5, "width": 30, "height": null}},
    "resize": {"width": "800", "height": null},
    "compress": {"enabled": false, "jpgQuality": "92", "gifColors": 16}
  })");
  // Stops the test here if a record is absent, since the lines below dereference each of these
  // optionals.
  ASSERT_TRUE(ops.crop && ops.crop->region && ops.resize && ops.compress);
  EXPECT_TRUE(ops.crop->enabled);
  EXPECT_EQ(ops.crop->region->x, 10);
  EXPECT_EQ(ops.crop->region->y, 2.5);
  EXPECT_EQ(ops.crop->region->width, 30);
  EXPECT_EQ(ops.crop->region->height, 0) << "null reads as 0, like Number(null)";
  EXPECT_EQ(ops.resize->width, 800);
  // Null means different things by place: a resize side is left empty, while the region height
  // above becomes 0.
  EXPECT_FALSE(ops.resize->height);
  EXPECT_FALSE(ops.compress->enabled);
  EXPECT_EQ(ops.compress->jpgQuality, 92);
  EXPECT_EQ(ops.compress->gifColors, 16);
}

TEST(ProcessOps, SubRecordsThatAreMissingNullOrNotObjectsAreNotRequested) {
  // A record of the wrong kind (5) is dropped like null, but an object with a bad "enabled" is
  // kept and merely switched off.
  const ProcessOps ops = opsOf(R"({"crop": null, "resize": 5, "compress": {"enabled": "yes"}})");
  EXPECT_FALSE(ops.crop);
  EXPECT_FALSE(ops.resize);
  ASSERT_TRUE(ops.compress);
  EXPECT_FALSE(ops.compress->enabled) << "only true enables a step";
  EXPECT_FALSE(opsFromJson(json()).compress);

  const ProcessOps noRegion = opsOf(R"({"crop": {"enabled": true, "region": null}})");
  ASSERT_TRUE(noRegion.crop);
  EXPECT_FALSE(noRegion.crop->region);
}

// Region text must be numeric as a whole once outer blanks are gone: " 12.5 " gives 12.5 but
// "12px" gives NaN. The compress fields are more lenient and read " 42px" as 42.
TEST(ProcessOps, ReadsRegionNumbersTheWayTheViewsDo) {
  const double nan = std::nan("");
  const std::pair<json, double> cases[] = {
      {json(800), 800},
      {json(99.2), 99.2},
      {json("800"), 800},
      {json(" 12.5 "), 12.5},
      {json("1e3"), 1000},
      {json("-4"), -4},
      {json(""), 0},
      {json("   "), 0},
      {json(nullptr), 0},
      {json(true), 1},
      {json("12px"), nan},
      {json("abc"), nan},
      {json("inf"), nan},
      {json("0x10"), nan},
      {json::object(), nan},
      {json::array(), nan},
      {json("--1"), nan},
      {json("Infinity"), INFINITY},
      {json("-Infinity"), -INFINITY},
  };
  for (const auto& [value, expected] : cases) {
    // nlohmann reads a braced list of pairs that start with a string as an object, so this builds
    // {"crop":{"region":{"x":value}}}. Leaving out y lets every round also check that a missing
    // side is NaN, unlike a null one, which is 0.
    const ProcessOps ops = opsFromJson(json{{"crop", {{"region", {{"x", value}}}}}});
    ASSERT_TRUE(ops.crop && ops.crop->region) << value;
    const double got = ops.crop->region->x;
    // NaN is unequal to itself, so these rows need isnan instead of EXPECT_EQ.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << value;
    } else {
      EXPECT_EQ(got, expected) << value;
    }
    EXPECT_TRUE(std::isnan(ops.crop->region->y)) << "a missing side is not a number";
  }
  // The number 5 has no sides to read, so the region exists with NaN in x, whereas a null region
  // is absent altogether.
  const ProcessOps notAnObject = opsOf(R"({"crop": {"enabled": true, "region": 5}})");
  ASSERT_TRUE(notAnObject.crop->region) << "a region that is not null still asks for the step";
  EXPECT_TRUE(std::isnan(notAnObject.crop->region->x));
}

// Zero, negatives, null and unreadable text all leave the side empty. There is no rounding or
// upper bound: 0.5 stays 0.5 and Infinity is kept.
TEST(ProcessOps, ResizeSidesAreGivenOnlyAboveZero) {
  const std::pair<json, std::optional<double>> cases[] = {
      {json(640), 640}, {json("640"), 640}, {json(0.5), 0.5},  {json(nullptr), {}},
      {json(0), {}},    {json(-3), {}},     {json("abc"), {}}, {json("Infinity"), INFINITY},
      {json(true), 1},
  };
  for (const auto& [value, expected] : cases) {
    const ProcessOps ops = opsFromJson(json{{"resize", {{"width", value}, {"height", value}}}});
    ASSERT_TRUE(ops.resize);
    EXPECT_EQ(ops.resize->width, expected) << value;
    EXPECT_EQ(ops.resize->height, expected) << value;
  }
}

// One raw value and the outcome expected from each of the five readers when that value sits in all
// four numeric compress fields.
struct QualityCase {
  json value;
  int compress;
  int surface;
  int gifColors;
  int pngQuality;
  int maxEdge;
};

TEST(ProcessOps, QualityAndColoursFollowTheirRules) {
  // Each reader clamps to its own range: 300 gives 100 for the qualities, 256 colours and an edge
  // of 300, while 1 gives 2 colours and an edge of 16. Null and 0 differ for surfaceQuality (70
  // against 1), so absence must stay distinguishable from zero. The huge inputs check that
  // conversion saturates instead of overflowing.
  const std::vector<QualityCase> cases = {
      {json(), 70, 70, 256, 100, 0},        // null
      {json(0), 70, 1, 256, 0, 0},          // 0 means "not given" for compress and colours only
      {json(85.9), 85, 85, 85, 85, 85},     // fraction cut off
      {json("85.9"), 85, 85, 85, 85, 85},   // numeric text
      {json(" 42px"), 42, 42, 42, 42, 42},  // leading blanks, trailing text ignored
      {json(150), 100, 100, 150, 100, 150},
      {json(300), 100, 100, 256, 100, 300},
      {json(1), 1, 1, 2, 1, 16},
      {json(-5), 1, 1, 2, 0, 0},  // a longest side below 0 asks for no scaling
      {json("abc"), 70, 1, 256, 0, 0},
      {json(true), 70, 1, 256, 0, 0},
      {json(-0.5), 70, 1, 256, 0, 0},  // truncates to 0
      {json(1e300), 100, 100, 256, 100, 65535},
      {json("99999999999999999999"), 100, 100, 256, 100, 65535},
      {json(1024), 100, 100, 256, 100, 1024},
      {json(65535), 100, 100, 256, 100, 65535},
      {json(65536), 100, 100, 256, 100, 65535},
  };
  for (const auto& c : cases) {
    const ProcessOps ops = opsFromJson(json{{"compress",
                                             {{"jpgQuality", c.value},
                                              {"gifColors", c.value},
                                              {"pngQuality", c.value},
                                              {"maxEdge", c.value}}}});
    EXPECT_EQ(compressQuality(ops), c.compress) << c.value.dump();
    EXPECT_EQ(surfaceQuality(ops), c.surface) << c.value.dump();
    EXPECT_EQ(gifColorCount(ops), c.gifColors) << c.value.dump();
    EXPECT_EQ(pngMaxQuality(ops), c.pngQuality) << c.value.dump();
    EXPECT_EQ(maxEdgeOf(ops), c.maxEdge) << c.value.dump();
    // The engine reads what the pool wrote with the same outcome.
    const ProcessOps sent = overTheWire(ops);
    EXPECT_EQ(compressQuality(sent), c.compress) << c.value.dump();
    EXPECT_EQ(surfaceQuality(sent), c.surface) << c.value.dump();
    EXPECT_EQ(gifColorCount(sent), c.gifColors) << c.value.dump();
    EXPECT_EQ(pngMaxQuality(sent), c.pngQuality) << c.value.dump();
    EXPECT_EQ(maxEdgeOf(sent), c.maxEdge) << c.value.dump();
  }
  // Without a compress record each reader falls back to the same default that a null field gives.
  const ProcessOps none = opsOf(R"({"resize": {"width": 10}})");
  EXPECT_EQ(compressQuality(none), 70) << "no compress record";
  EXPECT_EQ(surfaceQuality(none), 70);
  EXPECT_EQ(gifColorCount(none), 256);
  EXPECT_EQ(pngMaxQuality(none), 100);
  EXPECT_EQ(maxEdgeOf(none), 0);
  EXPECT_EQ(maxEdgeOf(opsOf(R"({"compress": {"enabled": true}})")), 0) << "missing field";
  EXPECT_EQ(surfaceQuality(opsOf(R"({"compress": {"enabled": true}})")), 70) << "missing field";
}

TEST(ProcessOps, KeepMetadataOnlyWhenExactlyTrue) {
  const std::pair<json, bool> cases[] = {
      {json(true), true}, {json(false), false},   {json("true"), false},
      {json(1), false},   {json(nullptr), false}, {json::object(), false},
  };
  // No conversion takes place here: the text "true" and the number 1, which other readers might
  // accept, both mean false.
  for (const auto& [value, expected] : cases) {
    const ProcessOps ops = opsFromJson(json{{"compress", {{"keepMetadata", value}}}});
    ASSERT_TRUE(ops.compress) << value;
    EXPECT_EQ(ops.compress->keepMetadata, expected) << value;
    EXPECT_EQ(overTheWire(ops).compress->keepMetadata, expected) << value;
  }
  const ProcessOps missing = opsOf(R"({"compress": {"enabled": true}})");
  EXPECT_FALSE(missing.compress->keepMetadata);
  EXPECT_FALSE(missing.compress->maxEdge);
}

TEST(ProcessOps, SurviveTheWireIncludingValuesJsonCannotHold) {
  const ProcessOps ops = opsOf(R"({
    "crop": {"enabled": true, "region": {"x": "Infinity", "y": "-Infinity", "width": "abc", "height": 7.25}},
    "resize": {"width": "Infinity", "height": 0.5},
    "compress": {"enabled": true, "jpgQuality": null, "gifColors": "16", "pngQuality": 40,
                 "maxEdge": "1024", "keepMetadata": true}
  })");
  const ProcessOps back = overTheWire(ops);
  ASSERT_TRUE(back.crop && back.crop->region && back.resize && back.compress);
  EXPECT_TRUE(back.crop->enabled);
  EXPECT_EQ(back.crop->region->x, INFINITY);
  EXPECT_EQ(back.crop->region->y, -INFINITY);
  EXPECT_TRUE(std::isnan(back.crop->region->width));
  EXPECT_EQ(back.crop->region->height, 7.25);
  EXPECT_EQ(back.resize->width, INFINITY);
  EXPECT_EQ(back.resize->height, 0.5);
  EXPECT_TRUE(back.compress->enabled);
  // A null quality has to come back absent; arriving as 0 it would change surfaceQuality from 70
  // to 1.
  EXPECT_FALSE(back.compress->jpgQuality);
  EXPECT_EQ(back.compress->gifColors, 16);
  EXPECT_EQ(back.compress->pngQuality, 40);
  EXPECT_EQ(back.compress->maxEdge, 1024);
  EXPECT_TRUE(back.compress->keepMetadata);
  // Comparing the JSON forms also covers fields not asserted above. As a JSON number NaN would not
  // equal itself, so this holds only if opsToJson writes the NaN width as some other kind of
  // value.
  EXPECT_EQ(opsToJson(back), opsToJson(ops));

  // Absent records must stay absent across the trip instead of arriving as empty, disabled ones.
  const ProcessOps empty;
  const ProcessOps emptyBack = overTheWire(empty);
  EXPECT_FALSE(emptyBack.crop || emptyBack.resize || emptyBack.compress);
}

}  // namespace
}  // namespace mqdz
