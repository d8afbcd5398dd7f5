# Builds the music font twice into BINARY_DIR and checks that both builds and the committed font are
# the same bytes. Run by ctest: cmake -DPYTHON=... -DSOURCE_DIR=... -DBINARY_DIR=... -P check_font.cmake
foreach(n 1 2)
    execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/musicfont/build_font.py --out ${BINARY_DIR}/TessarinC-${n}.ttf
                    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "build_font.py failed (${result})")
    endif()
endforeach()
foreach(other ${BINARY_DIR}/TessarinC-2.ttf ${SOURCE_DIR}/resources/fonts/TessarinC.ttf)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BINARY_DIR}/TessarinC-1.ttf ${other}
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${other} differs from a fresh build of the music font")
    endif()
endforeach()
