/*
 * Sorts command arguments into flags, option values and positional texts in one pass from left to
 * right, stopping at the first option that is unknown or lacks its value.
 */
#include "vendor_service/arguments.h"

#include "base/translate.h"

namespace mqdz::service {

Expected<Arguments> parseArguments(const std::vector<std::string>& args,
                                   const std::set<std::string>& valueOptions,
                                   const std::set<std::string>& flagOptions) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      parsed.positional.push_back(arg);
    } else if (flagOptions.count(arg) != 0) {
      parsed.flags.insert(arg);
    } else if (valueOptions.count(arg) != 0) {
      if (i + 1 >= args.size()) return fail(_("选项缺少取值: ") + arg);
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // "--", and the loop then skips it. A repeated option keeps its last value.
      parsed.values[arg] = args[++i];
    } else {
      return fail(_("未知的选项: ") + arg);
    }
  }
  return parsed;
}

}  // namespace mqdz::service
