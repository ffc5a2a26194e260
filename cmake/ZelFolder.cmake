# zel_folder(<target>): an OBJECT library of every .cpp file of the current
# folder (and its listed sub-folders), with the source root on the include path.
set(ZEL_FOLDER_TARGETS "" CACHE INTERNAL "")

function(zel_folder target)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  add_library(${target} OBJECT ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(ZEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  zel_lto_objects(${target})
  set(ZEL_FOLDER_TARGETS ${ZEL_FOLDER_TARGETS} ${target} CACHE INTERNAL "")
endfunction()

# zel_test(<name> <folder>): one GoogleTest executable of every .cpp file in
# tests/<folder>, linked against the library and registered with ctest.
function(zel_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE morlex zel_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "ZEL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
