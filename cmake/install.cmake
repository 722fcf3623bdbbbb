# Installation and the release archive.
#
# The program reads its configuration and pictures from its working folder and keeps its uploads
# beside its executable, so it installs as one folder that its user can write: the install
# prefix is that folder, and everything the program needs lies at its top (component "program",
# also the content of the release archive). The menu's icons and the software-centre metadata
# go to the user's data folder instead (component "desktop", installed only when asked for by
# name, with the data folder as the prefix; scripts/install does both).

set(LUMASTRA_APP_ID io.lumastra.Lumastra)

# On Windows the HTTP and image halves are built into the program (WinHTTP, WIC); on Linux the
# uploads run in a helper beside it and libvips loads as a module from beside it.
if(WIN32)
  set(program_targets lumastra)
else()
  set(program_targets lumastra lumastra-upload lumastra_image_vips)
endif()
install(TARGETS ${program_targets}
  RUNTIME DESTINATION . COMPONENT program
  LIBRARY DESTINATION . COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icon.ico ${PROJECT_SOURCE_DIR}/assets/logo.png
  DESTINATION . COMPONENT program)

# The delivered configuration goes in only where none is, so that a reinstall keeps the one the
# user pointed at a host. It is left out of the install manifest: once in place it is the user's.
install(CODE "
  set(config \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/korvelle_config.json\")
  if(EXISTS \"\${config}\")
    message(STATUS \"Kept: \${config}\")
  else()
    message(STATUS \"Installing: \${config}\")
    file(COPY_FILE \"${PROJECT_SOURCE_DIR}/src/config/korvelle_config.json\" \"\${config}\")
  endif()"
  COMPONENT program)

# The menu entry and software-centre metadata belong to the Linux desktop.
if(NOT WIN32)
  # The menu icon at the theme's usual sizes, made from the logo with the image library's own tool.
  find_program(LUMASTRA_VIPSTHUMBNAIL vipsthumbnail REQUIRED)
  set(icons)
  foreach(size 16 24 32 48 64 128 256)
    set(dir ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size})
    add_custom_command(OUTPUT ${dir}/${LUMASTRA_APP_ID}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${LUMASTRA_VIPSTHUMBNAIL} ${PROJECT_SOURCE_DIR}/assets/logo.png
              --size ${size}x${size} -o ${dir}/${LUMASTRA_APP_ID}.png
      DEPENDS ${PROJECT_SOURCE_DIR}/assets/logo.png
      VERBATIM)
    list(APPEND icons ${dir}/${LUMASTRA_APP_ID}.png)
    install(FILES ${dir}/${LUMASTRA_APP_ID}.png DESTINATION icons/hicolor/${size}x${size}/apps
      COMPONENT desktop EXCLUDE_FROM_ALL)
  endforeach()
  add_custom_target(lumastra_icons ALL DEPENDS ${icons})

  # The metadata lists every release; one for this version has to be there before it is built.
  set(metainfo ${PROJECT_SOURCE_DIR}/packaging/${LUMASTRA_APP_ID}.metainfo.xml)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${metainfo})
  file(READ ${metainfo} metainfo_text)
  if(NOT metainfo_text MATCHES "<release version=\"${PROJECT_VERSION}\" date=\"[0-9-]+\"")
    message(FATAL_ERROR "${metainfo} has no release entry for version ${PROJECT_VERSION}")
  endif()
  install(FILES ${metainfo} DESTINATION metainfo COMPONENT desktop EXCLUDE_FROM_ALL)
endif()

# The release archive: the program folder, named for the version and the platform. Each
# platform's build makes its own: a .tar.gz on Linux, a .zip on Windows (scripts/package).
set(CPACK_PACKAGE_NAME lumastra)
set(CPACK_PACKAGE_VENDOR Lumastra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
