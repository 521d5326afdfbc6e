# Installation: the two programs, the built-in content, the manual pages, the desktop entry with
# its icon and the AppStream metainfo, at their standard places below the prefix. The pages and
# the icon are made at build time by the built programs themselves.
include(GNUInstallDirs)

set(RETRACE_MAN_DIR ${PROJECT_BINARY_DIR}/man)
add_custom_command(
  OUTPUT ${RETRACE_MAN_DIR}/retrace.6 ${RETRACE_MAN_DIR}/retrace-tool.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RETRACE_MAN_DIR}
  COMMAND retrace --man > ${RETRACE_MAN_DIR}/retrace.6
  COMMAND retrace-tool --man > ${RETRACE_MAN_DIR}/retrace-tool.1
  DEPENDS retrace retrace-tool
  COMMENT "Writing the manual pages")
add_custom_target(retrace_man ALL DEPENDS ${RETRACE_MAN_DIR}/retrace.6 ${RETRACE_MAN_DIR}/retrace-tool.1)

set(RETRACE_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(RETRACE_ICONS ${RETRACE_ICON_DIR}/retrace-48.png ${RETRACE_ICON_DIR}/retrace-128.png
    ${RETRACE_ICON_DIR}/retrace-256.png ${RETRACE_ICON_DIR}/retrace.svg)
add_custom_command(
  OUTPUT ${RETRACE_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RETRACE_ICON_DIR}
  COMMAND retrace-tool icon ${RETRACE_ICON_DIR}
  DEPENDS retrace-tool
  COMMENT "Drawing the icon from the built-in content")
add_custom_target(retrace_icon ALL DEPENDS ${RETRACE_ICONS})

install(TARGETS retrace retrace-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/data/vastel.dat ${PROJECT_BINARY_DIR}/data/vastsong.xm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/retrace)
install(FILES ${RETRACE_MAN_DIR}/retrace.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${RETRACE_MAN_DIR}/retrace-tool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.retrace.retrace.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.retrace.retrace.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 128 256)
  install(FILES ${RETRACE_ICON_DIR}/retrace-${size}.png RENAME retrace.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${RETRACE_ICON_DIR}/retrace.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
