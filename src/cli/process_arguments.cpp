/*
 * Turns the words after "process" into a ProcessArguments, or into the first error text met. One
 * pass from left to right collects the values; quality and colour count are held aside until it
 * ends, so they override --ops whichever comes first. Numbers are read with std::from_chars, which
 * must consume the whole text.
 */
#include "cli/process_arguments.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "base/translate.h"
#include "engine/protocol/ops_json.h"

namespace mqdz::cli {
namespace {

using nlohmann::json;

Expected<ProcessOps> parseOps(const std::string& text) {
  json ops;
  try {
    ops = json::parse(text);
  } catch (const json::parse_error& e) {
    return fail(
        fillIn(_("--ops 不是有效的 JSON (第 %1 个字节): %2"), {std::to_string(e.byte), text}));
  }
  if (!ops.is_object()) return fail(_("--ops 必须是 JSON 对象: ") + text);
  return opsFromJson(ops);
}

// Comparing p with end refuses trailing text, so "800px" fails although 800 was read. Empty text
// and a number too large for int fail through ec.
std::optional<int> parseSide(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || value < 0) return std::nullopt;
  return value;
}

Expected<Size> parseInitialSize(std::string_view text) {
  const auto bad = [&] {
    return fail(_("--initial-size 应为 宽x高 (非负整数，例如 800x600): ") + std::string(text));
  };
  // Splits at the first x: "800x600x2" leaves "600x2" as the height, which parseSide refuses.
  const auto x = text.find('x');
  if (x == std::string_view::npos) return bad();
  const auto width = parseSide(text.substr(0, x));
  const auto height = parseSide(text.substr(x + 1));
  if (!width || !height) return bad();
  return Size{*width, *height};
}

}  // namespace

Expected<int> parseWhole(const std::string& option, std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end) {
    return fail(fillIn(_("%1 应为整数: %2"), {option, text}));
  }
  return value;
}

Expected<int> parseOption(const WholeOption& option, std::string_view text) {
  const std::string name(option.name);
  auto value = parseWhole(name, text);
  if (!value) return value;
  // Tested before the range, so that 0 passes even where low is above it.
  if (option.zeroIsOff && *value == 0) return value;
  if (*value < option.low || *value > option.high) {
    return fail(fillIn(_("%1 应在 %2 到 %3 之间: %4"),
                       {name, std::to_string(option.low), std::to_string(option.high), text}));
  }
  return value;
}

Expected<ProcessArguments> parseProcessArguments(int argc, char** argv) {
  ProcessArguments args;
  std::optional<int> quality, gifColors;
  bool opsGiven = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option in last place has no value, matches none of the branches that need one and ends up
    // reported as unrecognised. So does a second plain file name, while a repeated option simply
    // overwrites the earlier value.
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      args.output = argv[++i];
    } else if ((arg == "--quality" || arg == "--gif-colors") && hasValue) {
      const bool isQuality = arg == "--quality";
      auto value = parseOption(isQuality ? kQualityOption : kGifColorsOption, argv[++i]);
      if (!value) return value.failure();
      (isQuality ? quality : gifColors) = *value;
    } else if (arg == "--ops" && hasValue) {
      auto ops = parseOps(argv[++i]);
      if (!ops) return ops.failure();
      args.ops = std::move(ops).value();
      opsGiven = true;
    } else if (arg == "--initial-size" && hasValue) {
      auto size = parseInitialSize(argv[++i]);
      if (!size) return size.failure();
      args.initialSize = *size;
    } else if (args.input.empty() && !arg.starts_with("-")) {
      args.input = arg;
    } else {
      return fail(_("无法识别的参数: ") + arg);
    }
  }
  if (args.input.empty()) return fail(_("缺少输入文件"));
  if (args.output.empty()) return fail(_("缺少输出文件 (-o OUT)"));

  // Only a missing --ops switches compression on here; a given object, even {}, is taken as it
  // stands.
  if (!opsGiven) args.ops.compress.emplace().enabled = true;
  // The engine applies its own defaults and limits to both.
  if (quality || gifColors) {
    // emplace would wipe a compress record that came from --ops, so it runs only when there is
    // none.
    if (!args.ops.compress) args.ops.compress.emplace();
    if (quality) args.ops.compress->jpgQuality = *quality;
    if (gifColors) args.ops.compress->gifColors = *gifColors;
  }
  return args;
}

}  // namespace mqdz::cli
