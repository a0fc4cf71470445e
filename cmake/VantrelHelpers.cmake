# Shared helpers for every area's CMakeLists.

# Header-only libraries from Debian packages. The native build finds them in /usr/include. The cross
# compiler must never search /usr/include, so the cross build sees only these headers, through a
# folder of symlinks in the build tree.
set(VANTREL_CROSS_HEADERS asio.hpp asio nlohmann boost)

function(vantrel_setup_header_only_libs)
  add_library(vantrel_headeronly INTERFACE)
  target_compile_definitions(vantrel_headeronly INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
  if(VANTREL_WINDOWS)
    set(dir ${CMAKE_BINARY_DIR}/cross-include)
    file(MAKE_DIRECTORY ${dir})
    foreach(h IN LISTS VANTREL_CROSS_HEADERS)
      if(NOT EXISTS ${dir}/${h})
        file(CREATE_LINK /usr/include/${h} ${dir}/${h} SYMBOLIC)
      endif()
    endforeach()
    target_include_directories(vantrel_headeronly SYSTEM INTERFACE ${dir})
    target_link_libraries(vantrel_headeronly INTERFACE ws2_32 mswsock)
  endif()
  target_link_libraries(vantrel_headeronly INTERFACE Threads::Threads)
endfunction()

# Portable library of the core (no OS headers beyond the standard library and sockets).
function(vantrel_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()

# Native unit test (GoogleTest). Usage: vantrel_add_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(vantrel_add_gtest name)
  if(VANTREL_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${A_LABELS}")
endfunction()

# Flags of every Windows program (static, Unicode, Windows 7 API level).
function(vantrel_windows_program name)
  cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -Wall)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  # wWinMain / wmain entry points
  target_link_options(${name} PRIVATE -municode)
  if(A_GUI)
    target_link_options(${name} PRIVATE -mwindows)
  endif()
endfunction()

# Adds the listed folders below the current one, in that order. A folder with a CMakeLists.txt that
# is left off the list stops the configuration, so nothing is skipped without a word.
function(vantrel_add_subdirectories)
  file(GLOB listed RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(file IN LISTS listed)
    get_filename_component(dir ${file} DIRECTORY)
    if(NOT dir IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is not in the list of folders of its CMakeLists.txt")
    endif()
  endforeach()
  foreach(dir IN LISTS ARGN)
    add_subdirectory(${dir})
  endforeach()
endfunction()
