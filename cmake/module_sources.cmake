# Sources of the module, the platform door and the stand-in Foundation, by glob: a new
# file in one of these folders joins the build without editing any list.
set(ISR_MODULE_SOURCES "")
foreach(folder IN LISTS ISR_MODULE_FOLDERS)
  file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND ISR_MODULE_SOURCES ${folder_sources})
endforeach()
file(GLOB ISR_FOUNDATION_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/foundation/*.cpp)
