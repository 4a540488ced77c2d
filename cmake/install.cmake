# Installed layout, desktop integration and the Debian package (cpack -G DEB).
#
#   bin/mqdz (the program: window, command line and engine), bin/mqdz-cli -> mqdz
#   share/applications/mqdz.desktop
#   share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/{16..256}/apps/mqdz.png, scalable/apps/mqdz.svg
#   share/doc/mqdz/{copyright,changelog.gz}, share/doc/mqdz/mozjpeg/
#   share/lintian/overrides/mqdz

set(MQDZ_APPSTREAM_ID "cn.muhe_tools.mqdz" CACHE STRING "AppStream component id")
set(MQDZ_HOMEPAGE "https://www.muhe-tools.cn" CACHE STRING "Homepage named by the metainfo and the package")
set(MQDZ_PACKAGE_MAINTAINER "沐禾 <support@muhe-tools.cn>" CACHE STRING
    "Maintainer field of the Debian package")

set(mqdz_bindir bin)
set(mqdz_datadir share)

if(TARGET mqdz)
  install(TARGETS mqdz RUNTIME DESTINATION ${mqdz_bindir})
  # The command line under its own name: a link, so that it is always the installed program.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  file(CREATE_LINK mqdz ${CMAKE_BINARY_DIR}/packaging/mqdz-cli SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/mqdz-cli DESTINATION ${mqdz_bindir})
endif()

# The release date comes from the stamp (YY.MM.DDhhmm or YY.MM.DD.hhmm) so that the same stamp
# always gives the same metainfo; any other stamp takes the build day.
if(MQDZ_VERSION MATCHES "^([0-9][0-9])\\.([0-9][0-9])\\.([0-9][0-9])\\.?([0-9][0-9])([0-9][0-9])$")
  set(MQDZ_RELEASE_DATE "20${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
  set(mqdz_release_time "${CMAKE_MATCH_4}:${CMAKE_MATCH_5}")
else()
  string(TIMESTAMP MQDZ_RELEASE_DATE "%Y-%m-%d" UTC)
  set(mqdz_release_time "00:00")
endif()

set(mqdz_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(mqdz_generated ${CMAKE_BINARY_DIR}/packaging)

# Without the window program there is nothing for a menu to start.
if(TARGET mqdz)
  configure_file(${mqdz_packaging}/mqdz.desktop.in ${mqdz_generated}/mqdz.desktop @ONLY)
  configure_file(${mqdz_packaging}/mqdz.metainfo.xml.in
                 ${mqdz_generated}/${MQDZ_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${mqdz_generated}/mqdz.desktop DESTINATION ${mqdz_datadir}/applications)
  install(FILES ${mqdz_generated}/${MQDZ_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${mqdz_datadir}/metainfo)

  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(icon_svg ${mqdz_packaging}/mqdz.svg)
  set(icon_pngs)
  foreach(size 16 32 48 64 128 256)
    set(png ${mqdz_generated}/icons/${size}x${size}/mqdz.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${mqdz_generated}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png
              --output=${png} ${icon_svg}
      DEPENDS ${icon_svg}
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${mqdz_datadir}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(mqdz_icons ALL DEPENDS ${icon_pngs})
  install(FILES ${icon_svg} DESTINATION ${mqdz_datadir}/icons/hicolor/scalable/apps)
endif()

install(FILES ${mqdz_packaging}/copyright DESTINATION ${mqdz_datadir}/doc/mqdz)
# A native package's changelog, one entry for the stamp; gzip -n keeps it byte-stable.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                        date -u -R -d "${MQDZ_RELEASE_DATE} ${mqdz_release_time} UTC"
                OUTPUT_VARIABLE MQDZ_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${mqdz_packaging}/changelog.in ${mqdz_generated}/changelog @ONLY)
execute_process(COMMAND gzip -n -9 -f -k ${mqdz_generated}/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${mqdz_generated}/changelog.gz DESTINATION ${mqdz_datadir}/doc/mqdz)
install(FILES ${mqdz_packaging}/lintian-overrides DESTINATION ${mqdz_datadir}/lintian/overrides
        RENAME mqdz)
# mozjpeg's terms ask binary distributions to carry its notices.
install(FILES ${MOZJPEG_PREFIX}/source/LICENSE.md ${MOZJPEG_PREFIX}/source/README.ijg
        DESTINATION ${mqdz_datadir}/doc/mqdz/mozjpeg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mqdz)
set(CPACK_PACKAGE_VERSION ${MQDZ_VERSION})
set(CPACK_PACKAGE_VENDOR "沐禾")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop image compressor (JPEG, PNG, GIF, SVG)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MQDZ_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MQDZ_HOMEPAGE})
# Lines under 80 columns: dpkg shows them as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "Drop files or folders on the window, paste screenshots or pick files: every
JPEG, PNG, GIF and SVG is compressed in the background with mozjpeg,
libimagequant, gifsicle and an SVG minifier. The same program is the
command line for scripts (mqdz process, mqdz compress, or mqdz-cli).")
# Library dependencies come from dpkg-shlibdeps; what the programs run, open or read by path does
# not show up there: the engine runs /usr/bin/gifsicle and opens libavif for its first AVIF, and
# GIO types files through shared-mime-info.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The views ask for a CJK font by name; without one every Chinese text is a row of boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gifsicle, libavif15, shared-mime-info, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The portable build: an archive to unpack anywhere and its update package (packaging/).
if(TARGET mqdz)
  # The key the program was built to trust signs its update package; without the cache
  # variable the script takes MQDZ_UPDATE_SIGNING_KEY from the environment, or refuses.
  set(portable_key)
  if(MQDZ_UPDATE_SIGNING_KEY)
    set(portable_key MQDZ_UPDATE_SIGNING_KEY=${MQDZ_UPDATE_SIGNING_KEY})
  endif()
  add_custom_target(portable
    COMMAND ${CMAKE_COMMAND} -E env ${portable_key}
            ${PROJECT_SOURCE_DIR}/packaging/make_portable.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/dist
    DEPENDS mqdz mqdz_icons
    COMMENT "Making the portable archive and its update package in dist/"
    VERBATIM)
endif()
