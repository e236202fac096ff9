# Helpers shared by every folder of the build.

# gameshell_library(NAME DIR DEPS...): a static library of every .cpp under DIR.
# Files named *_test.cpp or under a fuzz/ folder are left out.
function(gameshell_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  # Matched on paths inside DIR, so a checkout that itself lives under a folder named fuzz builds.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(^|/)fuzz/")
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# gameshell_test(NAME DEPS...): one test executable of every .cpp in the current folder,
# each test case registered with ctest on its own.
include(GoogleTest)
function(gameshell_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    GAMESHELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" GAMESHELL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Under the sanitizers, leaks of system libraries are known and left out.
  if(GAMESHELL_SANITIZE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/sanitizer-leaks.supp")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# gameshell_layer(NAME [DEPS lower folders...]): a folder of the tree's top, in the order of the
# layers. It joins the build as soon as it has a CMakeLists.txt; scripts/layers checks its includes
# against DEPS.
macro(gameshell_layer name)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/CMakeLists.txt)
    add_subdirectory(${name})
  endif()
endmacro()

# gameshell_orvel_folder(NAME [DEPS lower folders...]): declares a folder of the engine stand-in
# (one library, orvel/) in the order of its layers; "core" is the files directly in orvel/.
# Nothing is built from it: scripts/layers checks the includes against it.
function(gameshell_orvel_folder name)
endfunction()

# gameshell_add_subfolders(): every sub-folder of the current one that has a CMakeLists.txt.
function(gameshell_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# gameshell_shell_folder(NAME [DEPS lower folders...] [LIBS outside libraries...]): the static
# library gameshell_shell_NAME of every .cpp under shell/NAME, linking the stand-ins, the named
# shell folders and LIBS. A folder may name only folders declared before it, so the order of the
# calls in shell/CMakeLists.txt is the order of the layers; a folder not created yet is skipped
# (and skipped where others name it), so its place in the order can be kept ahead of its code.
# scripts/layers checks that every include across folders follows a declared DEPS.
function(gameshell_shell_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  get_property(declared GLOBAL PROPERTY GAMESHELL_SHELL_FOLDERS)
  foreach(dep ${ARG_DEPS})
    if(NOT dep IN_LIST declared)
      message(FATAL_ERROR "shell/${name} uses shell/${dep}, which is not declared before it in "
                          "shell/CMakeLists.txt: a folder may use only lower folders")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY GAMESHELL_SHELL_FOLDERS ${name})

  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(^|/)fuzz/")  # inside the folder, as in gameshell_library
  list(TRANSFORM sources PREPEND ${dir}/)
  set(target gameshell_shell_${name})
  set(links gameshell_shell_stand_ins ${ARG_LIBS})
  foreach(dep ${ARG_DEPS})
    if(TARGET gameshell_shell_${dep})
      list(APPEND links gameshell_shell_${dep})
    endif()
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${links})
  else()
    add_library(${target} INTERFACE)  # headers only
    target_link_libraries(${target} INTERFACE ${links})
  endif()
endfunction()
