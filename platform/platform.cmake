# The stand-in platform, one instance per process, shared by the application and the data source (one
# window system, one global-memory table, one handle table). It is two shared objects:
# - libplatform_core.so: handles, files and profiles, memory, synchronisation, modules. What a library
#   without windows or HTTP needs (libcompactpdf.so links only this), so that loading it maps no window
#   system, font library or libcurl.
# - libplatform.so: windows and GDI, the class library, WinInet; it uses libplatform_core.so, and programs
#   and tests link `platform` for the whole platform as before.
#
# Each platform folder builds a static library named platform_<folder> with sd_library; every one of them
# that exists is linked whole into its shared object, so all their calls are exported. A new folder joins
# by adding its library to SD_PLATFORM_CORE_PARTS (when it needs nothing outside them) or SD_PLATFORM_PARTS.
# Folder libraries name only system libraries in DEPS/SYSTEM_DEPS, never another platform_* library: the
# shared objects resolve the calls between folders.
set(SD_PLATFORM_CORE_PARTS
  platform_base
  platform_files
  platform_memory
  platform_sync
  platform_modules
)
set(SD_PLATFORM_PARTS
  platform_resources
  platform_ui
  platform_mfc
  platform_inet
)

find_package(Threads REQUIRED)

# sd_platform_shared(name parts...): a shared object made of the folder libraries that exist.
function(sd_platform_shared name)
  set(whole)
  foreach(part IN LISTS ARGN)
    if(TARGET ${part})
      list(APPEND whole ${part})
    endif()
  endforeach()
  # Written only when its text changes (a rewrite at every configure would relink every program).
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_so.cpp
    CONTENT "// The shared object's code comes from the folder libraries linked whole into it.\n")
  add_library(${name} SHARED ${CMAKE_CURRENT_BINARY_DIR}/${name}_so.cpp)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(whole)
    string(REPLACE ";" "," whole_csv "${whole}")
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${whole_csv}>")
  endif()
  target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

sd_platform_shared(platform_core ${SD_PLATFORM_CORE_PARTS})
sd_platform_shared(platform ${SD_PLATFORM_PARTS})
target_link_libraries(platform PUBLIC platform_core)
# A program that links the platform has the whole platform loaded, also when it calls only core functions
# (the linker would otherwise leave libplatform.so out of a Release build): the module "platform.dll" and
# the window system's set-up are there as they always were.
target_link_options(platform INTERFACE "LINKER:--no-as-needed")
