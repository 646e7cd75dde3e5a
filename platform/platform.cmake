# libplatform.so: the stand-in platform, one instance per process, shared by the application
# and the data source (one window system, one global-memory table, one handle table).
#
# Each platform folder builds a static library named platform_<folder> with sd_library; every
# one of them that exists is linked whole into the shared object, so all their calls are
# exported. A new folder joins by adding its library to SD_PLATFORM_PARTS. Folder libraries
# name only system libraries in DEPS/SYSTEM_DEPS, never another platform_* library: the
# shared object resolves the calls between folders. Programs and tests link `platform`.
set(SD_PLATFORM_PARTS
  platform_base
  platform_files
  platform_memory
  platform_sync
  platform_modules
  platform_resources
  platform_ui
  platform_mfc
  platform_inet
)

set(sd_platform_whole)
foreach(part IN LISTS SD_PLATFORM_PARTS)
  if(TARGET ${part})
    list(APPEND sd_platform_whole ${part})
  endif()
endforeach()

find_package(Threads REQUIRED)

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/platform_so.cpp
  "// The shared object's code comes from the folder libraries linked whole into it.\n")
add_library(platform SHARED ${CMAKE_CURRENT_BINARY_DIR}/platform_so.cpp)
target_include_directories(platform PUBLIC ${PROJECT_SOURCE_DIR})
if(sd_platform_whole)
  string(REPLACE ";" "," sd_platform_whole_csv "${sd_platform_whole}")
  target_link_libraries(platform PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${sd_platform_whole_csv}>")
endif()
target_link_libraries(platform PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
