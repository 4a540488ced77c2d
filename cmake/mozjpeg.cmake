# mozjpeg 3.2, built static from the source inside the npm package mozjpeg@8.0.0.
# Its own autotools build is used because its CMake build does not work on Linux.
include(ExternalProject)
# A sanitizer or fuzzing build passes its compiler and flags on, so the decoder is checked too.
# Otherwise mozjpeg's own -O3, with every function starting on a 64-byte line: the progressive
# encoder's hot loops then sit on the same cache-line offsets whatever else the program links.
# Left to the linker, growth elsewhere in the program once moved them and cost the engines 4 % of
# their CPU on the same photos.
set(MQDZ_MOZJPEG_CFLAGS "" CACHE STRING "C flags for mozjpeg's own build; empty: -O3, functions on 64-byte lines")
set(mozjpeg_cflags "${MQDZ_MOZJPEG_CFLAGS}")
if(NOT mozjpeg_cflags)
  set(mozjpeg_cflags "-O3 -falign-functions=64")
endif()
set(mozjpeg_env ${CMAKE_COMMAND} -E env CC=${CMAKE_C_COMPILER} "CFLAGS=${mozjpeg_cflags}")
cmake_host_system_information(RESULT mqdz_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(MOZJPEG_PREFIX ${CMAKE_BINARY_DIR}/_deps/mozjpeg)
set(MOZJPEG_INSTALL ${MOZJPEG_PREFIX}/install)
set(MOZJPEG_CJPEG ${MOZJPEG_INSTALL}/bin/cjpeg)
ExternalProject_Add(mozjpeg_ext
  PREFIX ${MOZJPEG_PREFIX}
  SOURCE_DIR ${MOZJPEG_PREFIX}/source
  DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DDEST=${MOZJPEG_PREFIX}/source -DWORK=${MOZJPEG_PREFIX}/fetch
                   -P ${CMAKE_CURRENT_LIST_DIR}/fetch_mozjpeg.cmake
  CONFIGURE_COMMAND ${mozjpeg_env} <SOURCE_DIR>/configure --enable-static --disable-shared --with-pic
                    --prefix=${MOZJPEG_INSTALL} --libdir=${MOZJPEG_INSTALL}/lib --quiet
  BUILD_COMMAND make -j${mqdz_cores} --quiet
  INSTALL_COMMAND make install --quiet
  BUILD_BYPRODUCTS ${MOZJPEG_INSTALL}/lib/libjpeg.a
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
# make does not see changed flags: a new configure (new flags) rebuilds every object.
ExternalProject_Add_Step(mozjpeg_ext clean
  COMMAND make clean --quiet
  WORKING_DIRECTORY <BINARY_DIR>
  DEPENDEES configure
  DEPENDERS build)
# JPEG is decoded by the system's libjpeg-turbo in the same process, so mozjpeg's symbols are
# renamed apart (mozjpeg_jpeg_*); cjpeg in install/bin keeps the original names.
find_program(MQDZ_OBJCOPY NAMES objcopy REQUIRED)
ExternalProject_Add_Step(mozjpeg_ext rename
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJCOPY=${MQDZ_OBJCOPY}
          -DINPUT=${MOZJPEG_INSTALL}/lib/libjpeg.a -DOUTPUT=${MOZJPEG_INSTALL}/lib/libmozjpeg.a
          -DHEADER=${MOZJPEG_INSTALL}/include/mozjpeg_names.h
          -P ${CMAKE_CURRENT_LIST_DIR}/rename_mozjpeg.cmake
  DEPENDEES install
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/rename_mozjpeg.cmake
  BYPRODUCTS ${MOZJPEG_INSTALL}/lib/libmozjpeg.a ${MOZJPEG_INSTALL}/include/mozjpeg_names.h)
file(MAKE_DIRECTORY ${MOZJPEG_INSTALL}/include)
# No include directory on the target: mozjpeg's jpeglib.h would shadow the system's for the
# decoder. Only the encoder's source reads it (MOZJPEG_INCLUDE_DIR).
set(MOZJPEG_INCLUDE_DIR ${MOZJPEG_INSTALL}/include)
add_library(mozjpeg STATIC IMPORTED GLOBAL)
set_target_properties(mozjpeg PROPERTIES IMPORTED_LOCATION ${MOZJPEG_INSTALL}/lib/libmozjpeg.a)
add_dependencies(mozjpeg mozjpeg_ext)
