# Helpers shared by every folder's CMakeLists.

# orv_add_library(<folder> [sources...] [DEPS targets...] [PRIVATE_DEPS targets...])
# DEPS are the libraries the target's public headers include (PUBLIC); the
# ones only its sources use go under PRIVATE_DEPS.
# Makes the static library orv_<folder>; the repository root is its include root,
# so code includes "foundation/xml/XmlFile.h" style paths.
function(orv_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  set(target orv_${folder})
  add_library(${target} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# Tests under ctest never open a real display, even where there is one. The
# test main sets up the rest of the environment (sound driver, home folders).
# One entry only: a list does not survive the discovered tests' generated script.
set(ORV_TEST_ENV QT_QPA_PLATFORM=offscreen)

# Test programs keep line tables only: enough for a backtrace, and half the
# compile time of full debug information. Through the precompiled header GCC
# reports its known false bounds alarms inside std::string, so tests go
# without those two warnings.
set(ORV_TEST_COMPILE_OPTIONS $<$<CONFIG:Debug,RelWithDebInfo>:-g1> $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow>)

# orv_add_test(<name> [SERIAL] [CORE] [sources...] [DEPS targets...])
# Makes a GoogleTest executable on the shared test main and registers its tests.
# SERIAL runs its tests alone, for tests that measure real-time output.
# CORE gives tests of code without widgets a main that makes a QCoreApplication
# only (and no precompiled header, which holds the widget headers).
function(orv_add_test name)
  cmake_parse_arguments(ARG "SERIAL;CORE" "" "DEPS" ${ARGN})
  set(serial_property)
  if(ARG_SERIAL)
    set(serial_property RUN_SERIAL TRUE)
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_CORE)
    target_link_libraries(${name} PRIVATE orv_test_main_core ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE orv_test_main ${ARG_DEPS})
  endif()
  if(TARGET orv_test_pch AND NOT ARG_CORE)
    target_precompile_headers(${name} REUSE_FROM orv_test_pch)
  endif()
  target_compile_options(${name} PRIVATE ${ORV_TEST_COMPILE_OPTIONS})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE POST_BUILD
    PROPERTIES ENVIRONMENT "${ORV_TEST_ENV}" ${serial_property})
endfunction()
