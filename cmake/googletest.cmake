# GoogleTest: Debian's packaged library on the host, and Debian's sources
# (package googletest) built with the cross compiler for Windows.
if(CMAKE_CROSSCOMPILING)
  set(TOLVAREN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TOLVAREN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(tolvaren_gtest INTERFACE)
  target_link_libraries(tolvaren_gtest INTERFACE gtest gmock)
else()
  find_package(GTest REQUIRED)
  add_library(tolvaren_gtest INTERFACE)
  target_link_libraries(tolvaren_gtest INTERFACE GTest::gtest GTest::gmock)
endif()

include(GoogleTest)

# Registers every test of a test program with ctest, one ctest test each, so
# that ctest can run them in parallel. Listing happens when ctest runs.
function(tolvaren_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 180)
endfunction()
