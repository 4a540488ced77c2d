#pragma once

// The English "mqdz" catalogue (msgfmt's .mo of po/en.po), built into the program file.

#include <cstddef>
#include <span>

namespace mqdz {

extern const std::span<const unsigned char> kEnglishCatalogue;

}  // namespace mqdz
