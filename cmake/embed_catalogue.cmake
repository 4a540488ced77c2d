# Writes the English catalogue MO as a C++ source defining mqdz::kEnglishCatalogue.
# Run with -DMO=<file.mo> -DOUT=<file.cpp>.
file(READ "${MO}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
math(EXPR length "${hex_length} / 2")
file(WRITE "${OUT}.tmp"
  "#include \"base/embedded_catalogue.h\"\n\nnamespace mqdz {\nnamespace {\n"
  "const unsigned char kBytes[${length}] = {\n${bytes}\n};\n}  // namespace\n\n"
  "const std::span<const unsigned char> kEnglishCatalogue(kBytes, sizeof kBytes);\n\n"
  "}  // namespace mqdz\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
