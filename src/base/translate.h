#pragma once

// The program's texts in its two languages. Texts are written in Chinese and marked with _()
// where they are shown, or N_() where they are only named for a later _(); the English comes
// from the "mqdz" gettext catalogue built from po/en.po and carried inside the program file.

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/language.h"

namespace mqdz {

// `text` in the language in use: in Chinese the text itself, untouched; in English its entry in
// the catalogue, or `text` when it has none. Any thread.
const char* translate(const char* text);

// The language translate speaks from now on, for the whole process. The first switch to English
// unpacks the catalogue into a private temporary folder, loads it and removes the folder, so a
// process that later loses access to files (an engine in its sandbox) keeps its English; call it
// on the main thread, before other threads translate (a switch back only flips what translate
// returns). Returns false when the catalogue could not be loaded; texts then stay Chinese.
bool useLanguage(Language language);

// The language translate currently speaks. Any thread.
Language languageInUse();

// `text` with %1 … %9 replaced by `values`, in order; "%%" is a "%". Pure function.
std::string fillIn(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace mqdz

#define _(text) ::mqdz::translate(text)
#define N_(text) text
