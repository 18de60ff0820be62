# ccache when it is installed, in every tree: a clean clone then compiles only what the
# cache has not seen. Precompiled headers are cached only with the sloppiness below (the
# cache cannot see inside a .gch, which is made during the build); a base directory of
# the source tree lets clones at other paths share entries. A launcher other than ccache
# given in the environment or the cache is left alone.
find_program(ISR_CCACHE ccache)
if(ISR_CCACHE)
  set(ccache_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  if(NOT DEFINED ENV{CCACHE_BASEDIR})
    list(APPEND ccache_launcher CCACHE_BASEDIR=${CMAKE_SOURCE_DIR})
  endif()
  list(APPEND ccache_launcher ${ISR_CCACHE})
  foreach(lang C CXX)
    get_filename_component(given "${CMAKE_${lang}_COMPILER_LAUNCHER}" NAME)
    if(given STREQUAL "" OR given STREQUAL "ccache")
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${ccache_launcher})
    endif()
  endforeach()
endif()
