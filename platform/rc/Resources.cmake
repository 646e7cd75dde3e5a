# sd_resources(TARGET x SCRIPT file.rc): compiles a resource script with sd_rc and adds the
# generated resource table to target x (an executable or a shared object, once each), which then links the
# platform that the table registers with. The depfile written by sd_rc makes files embedded by the
# script (PNG, bitmaps, …) dependencies of the build.
function(sd_resources)
  cmake_parse_arguments(ARG "" "TARGET;SCRIPT" "" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_SCRIPT)
    message(FATAL_ERROR "sd_resources: TARGET and SCRIPT are required")
  endif()
  get_target_property(kind ${ARG_TARGET} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    # Nothing refers to the table, so the linker would drop it from a static library.
    message(FATAL_ERROR "sd_resources(${ARG_TARGET}): resources belong to an executable or a shared object")
  endif()
  get_filename_component(script ${ARG_SCRIPT} ABSOLUTE)
  get_filename_component(stem ${script} NAME_WE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_${stem}_resources.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND sd_rc ${script} -o ${generated} -d ${generated}.d
    DEPENDS sd_rc ${script}
    DEPFILE ${generated}.d
    COMMENT "Compiling resource script ${stem} for ${ARG_TARGET}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${generated})
  target_link_libraries(${ARG_TARGET} PRIVATE platform)
endfunction()
