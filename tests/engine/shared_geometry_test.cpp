// The crop and resize boxes against the table the views' dialog is tested with too, so that the
// size the dialog shows is the size the engine writes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/geometry/geometry.h"
#include "engine/ops/process_ops.h"
#include "engine/protocol/ops_json.h"
#include "support/test_files.h"

namespace mqdz {
namespace {

using nlohmann::json;

json sharedTable() {
  std::ifstream in(test::fixturePath("shared_rules/crop_resize_boxes.json"));
  return json::parse(in);
}

std::optional<json> boxJson(const Expected<Box>& box, bool withOrigin) {
  if (!box) return std::nullopt;
  json out = {{"width", box->width}, {"height", box->height}};
  if (withOrigin) {
    out["x"] = box->x;
    out["y"] = box->y;
  }
  return out;
}

// The step a request becomes, as the pipeline chooses it from the ops it was sent.
std::optional<ResizeArgs> resizeArgsOf(const ResizeOps& resize) {
  if (resize.width && resize.height)
    return ResizeArgs{ResizeMethod::FitExact, *resize.width, *resize.height};
  if (resize.width) return ResizeArgs{ResizeMethod::FitWidth, *resize.width, 0};
  if (resize.height) return ResizeArgs{ResizeMethod::FitHeight, *resize.height, 0};
  return std::nullopt;
}

TEST(SharedGeometry, CropBoxesMatchTheSharedTable) {
  const json table = sharedTable();
  ASSERT_FALSE(table.at("crop").empty());
  for (const json& c : table.at("crop")) {
    SCOPED_TRACE(c.at("case").get<std::string>());
    const ProcessOps ops = opsFromJson({{"crop", {{"enabled", true}, {"region", c.at("region")}}}});
    ASSERT_TRUE(ops.crop && ops.crop->region);
    const auto kept =
        boxJson(computeCropBox(c.at("source")[0], c.at("source")[1], *ops.crop->region), true);
    EXPECT_EQ(kept.value_or(json()), c.at("kept"));
  }
}

TEST(SharedGeometry, ResizeTargetsMatchTheSharedTable) {
  const json table = sharedTable();
  ASSERT_FALSE(table.at("resize").empty());
  for (const json& c : table.at("resize")) {
    SCOPED_TRACE(c.at("case").get<std::string>());
    const ProcessOps ops =
        opsFromJson({{"resize", {{"width", c.at("width")}, {"height", c.at("height")}}}});
    ASSERT_TRUE(ops.resize);
    const auto args = resizeArgsOf(*ops.resize);
    const auto target =
        args ? boxJson(computeResizeBox(c.at("source")[0], c.at("source")[1], *args), false)
             : std::nullopt;
    EXPECT_EQ(target.value_or(json()), c.at("target"));
  }
}

}  // namespace
}  // namespace mqdz
