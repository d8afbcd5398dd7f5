# Builds the music font twice into BINARY_DIR and checks that both builds and the committed font are the
# same bytes, and that the glyph table written beside each build is the committed one. Nothing is written
# into the source tree. Run by ctest: cmake -DPYTHON=... -DSOURCE_DIR=... -DBINARY_DIR=... -P check_font.cmake
foreach(n 1 2)
    execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/musicfont/build_font.py
                            --out ${BINARY_DIR}/TessarinC-${n}.ttf --table ${BINARY_DIR}/glyphs-${n}.md
                    WORKING_DIRECTORY ${BINARY_DIR} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "build_font.py failed (${result}): ${errors}")
    endif()
endforeach()
foreach(pair "TessarinC-1.ttf;TessarinC-2.ttf" "TessarinC-1.ttf;${SOURCE_DIR}/resources/fonts/TessarinC.ttf"
             "glyphs-1.md;${SOURCE_DIR}/tools/musicfont/glyphs.md")
    list(GET pair 0 built)
    list(GET pair 1 other)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BINARY_DIR}/${built} ${other} RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${other} differs from a fresh build of the music font")
    endif()
endforeach()
