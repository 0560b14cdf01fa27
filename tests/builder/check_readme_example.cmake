# Builds the example stage table that README.md prints, with the real builder, and fails on any
# error or warning: the example a deployer copies must work as it stands.
# Usage: cmake -DREADME=path -DTOOL=path [-DEMULATOR=wine] -DWORK_DIR=path -P check_readme_example.cmake
file(READ ${README} readme)
string(FIND "${readme}" "\n### Example\n" heading)
if(heading EQUAL -1)
    message(FATAL_ERROR "${README} has no '### Example' section")
endif()
string(SUBSTRING "${readme}" ${heading} -1 section)
if(NOT section MATCHES "\n```\n(.*)")
    message(FATAL_ERROR "the Example section of ${README} has no fenced block")
endif()
string(FIND "${CMAKE_MATCH_1}" "\n```" block_end)
if(block_end EQUAL -1)
    message(FATAL_ERROR "the Example section's fenced block in ${README} is not closed")
endif()
string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${block_end} example)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/example.stages "${example}\n")
execute_process(
    COMMAND ${EMULATOR} ${TOOL} ${WORK_DIR}/example.stages ${WORK_DIR}/global-metadata.dat
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "README.md's example table does not build cleanly (exit ${result}):\n"
                        "${out}${err}")
endif()
if(NOT EXISTS ${WORK_DIR}/global-metadata.dat)
    message(FATAL_ERROR "the builder exited 0 but wrote no metadata file")
endif()
message(STATUS "README.md's example table builds without a warning")
