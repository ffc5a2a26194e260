# Profile-guided optimization (ZEL_PGO), for GCC.
#
#   ZEL_PGO=generate  the objects count how often each branch and call runs;
#                     every run of a program built so adds its counts to the
#                     records in ZEL_PGO_DIR.
#   ZEL_PGO=use       the objects are compiled with those records: the
#                     compiler lays the paths that ran often out together,
#                     inlines and unrolls by the counts, and keeps code that
#                     never ran out of their way, so a run touches fewer
#                     instruction-cache lines.
#
# The records are named after each object's path below its build folder, so
# that the two builds may be made in different folders of one source tree.
# Code that the training never reached keeps its usual optimization
# (-fprofile-partial-training): documents unlike the training inputs convert
# as fast as without the records. A source changed after the training loses
# the records of the functions that changed, with a warning that is not an
# error. scripts/build-pgo.sh makes the three steps (the counting build, the
# training runs, the build that uses them).
#
# Included from the top-level list after the compile flags are chosen and
# before any target is made.

set(ZEL_PGO "" CACHE STRING "Profile-guided build: empty (off), generate or use")
set_property(CACHE ZEL_PGO PROPERTY STRINGS "" generate use)
set(ZEL_PGO_DIR "${CMAKE_BINARY_DIR}/pgo-records" CACHE PATH
    "Folder of the profile records that ZEL_PGO writes (generate) or reads (use)")

if(ZEL_PGO)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "ZEL_PGO needs GCC")
  endif()
  if(ZEL_SANITIZE OR ZEL_FUZZ)
    message(FATAL_ERROR "ZEL_PGO is for Release builds, not with the sanitizer or fuzz builds")
  endif()
  set(_zel_pgo_common -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  if(ZEL_PGO STREQUAL "generate")
    # The library's own worker threads count too: atomic updates keep the
    # records whole.
    add_compile_options(-fprofile-generate=${ZEL_PGO_DIR} ${_zel_pgo_common} -fprofile-update=prefer-atomic)
    add_link_options(-fprofile-generate=${ZEL_PGO_DIR} -fprofile-update=prefer-atomic)
    message(STATUS "ZEL_PGO: the programs record their profile into ${ZEL_PGO_DIR}")
  elseif(ZEL_PGO STREQUAL "use")
    if(NOT IS_DIRECTORY "${ZEL_PGO_DIR}")
      message(FATAL_ERROR "ZEL_PGO=use: no profile records in ${ZEL_PGO_DIR} (build with ZEL_PGO=generate and run it first)")
    endif()
    # Objects the training never ran have no records; the build folder's
    # generated sources sit at another absolute path than in the counting
    # build and lose theirs. Neither is an error.
    add_compile_options(-fprofile-use=${ZEL_PGO_DIR} ${_zel_pgo_common} -fprofile-partial-training
                        -Wno-missing-profile -Wno-coverage-mismatch)
    add_link_options(-fprofile-use=${ZEL_PGO_DIR} -fprofile-partial-training)
    # The counts change what is inlined and which value ranges are known,
    # and GCC's flow-based warnings (string truncation, format widths) then
    # look at paths the plain build never shows them; they stay errors in
    # the plain build, which keeps the code clean.
    set(ZEL_WERROR OFF)
    message(STATUS "ZEL_PGO: the objects are optimized with the profile records in ${ZEL_PGO_DIR}")
  else()
    message(FATAL_ERROR "ZEL_PGO must be empty, generate or use (not ${ZEL_PGO})")
  endif()
endif()
