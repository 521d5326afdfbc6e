# The Windows package: retrace-VERSION-windows-x86_64.zip in the build folder, holding one folder
# of that name with the two programs (stripped; static, so no DLLs), the built-in content in
# data\ (where retrace.exe looks beside itself), the font retrace-tool.exe letters the content
# with, README.txt and the licence texts of everything linked in.
# Both programs carry the manifest that makes their narrow strings UTF-8.
enable_language(RC)
foreach(program retrace retrace-tool)
  target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/packaging/windows/retrace.rc)
endforeach()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/packaging/windows/retrace.rc APPEND PROPERTY OBJECT_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/windows/retrace.manifest)

set(RETRACE_PACKAGE retrace-${PROJECT_VERSION}-windows-x86_64)
set(RETRACE_STAGE ${PROJECT_BINARY_DIR}/package/${RETRACE_PACKAGE})
set(RETRACE_ZIP ${PROJECT_BINARY_DIR}/${RETRACE_PACKAGE}.zip)
set(RETRACE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
add_custom_command(
  OUTPUT ${RETRACE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/package
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RETRACE_STAGE}/data ${RETRACE_STAGE}/fonts ${RETRACE_STAGE}/licences
  COMMAND ${CMAKE_STRIP} -o ${RETRACE_STAGE}/retrace.exe $<TARGET_FILE:retrace>
  COMMAND ${CMAKE_STRIP} -o ${RETRACE_STAGE}/retrace-tool.exe $<TARGET_FILE:retrace-tool>
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/data/vastel.dat ${PROJECT_BINARY_DIR}/data/vastsong.xm
          ${RETRACE_STAGE}/data
  COMMAND ${CMAKE_COMMAND} -E copy ${RETRACE_FONT} ${RETRACE_STAGE}/fonts
  COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/windows/text-files.sh ${PROJECT_SOURCE_DIR} ${RETRACE_WINDOWS_DEPS}
          ${RETRACE_STAGE} ${PROJECT_VERSION}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/package
          ${CMAKE_COMMAND} -E tar cf ${RETRACE_ZIP} --format=zip "--mtime=2026-01-01 00:00:00 UTC" ${RETRACE_PACKAGE}
  DEPENDS retrace retrace-tool retrace_content ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
          ${PROJECT_SOURCE_DIR}/packaging/windows/text-files.sh
  COMMENT "Packing ${RETRACE_PACKAGE}.zip")
add_custom_target(retrace_windows_zip ALL DEPENDS ${RETRACE_ZIP})
