# Runs the pattern generator a second time and compares its buffer with the one the build made: the
# generator is deterministic, so the two must be byte for byte the same.
#   cmake -DGENERATOR=... -DREFERENCE=... -DSOURCE=... -DOUT=... -P second_run.cmake
file(MAKE_DIRECTORY ${OUT})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${GENERATOR} ${OUT}/PatternData.bin ${OUT}/PatternData.manifest.tsv ${SOURCE}
    RESULT_VARIABLE status
    OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the second generator run failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${REFERENCE} ${OUT}/PatternData.bin RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
    message(FATAL_ERROR "a second generator run wrote other bytes than the build's ${REFERENCE}")
endif()
