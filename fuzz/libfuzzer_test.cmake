# A libFuzzer target under ctest: every input of the seed corpus and of regressions/, once, under the
# sanitizers. Mutating them is the job of scripts/fuzz, which runs the same targets for a bounded time from the
# same seeds (CI runs it after these tests); the standalone driver of the other builds also tries a fixed number
# of mutations a seed on every test run.
#   cmake -DFUZZER=... -DCORPUS=... -DREGRESSIONS=... -DWORK=... -P libfuzzer_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(folders)
set(seeds 0)
foreach(folder IN ITEMS ${CORPUS} ${REGRESSIONS})
    if(IS_DIRECTORY ${folder})
        file(GLOB inputs LIST_DIRECTORIES false ${folder}/*)
        list(LENGTH inputs count)
        math(EXPR seeds "${seeds} + ${count}")
        list(APPEND folders ${folder})
    endif()
endforeach()
if(NOT folders)
    message(FATAL_ERROR "${FUZZER}: neither ${CORPUS} nor ${REGRESSIONS} is a folder")
endif()
# -runs=0 executes the inputs of the folders and stops; nothing is written to them.
execute_process(
    COMMAND ${FUZZER} -runs=0 -timeout=60 -rss_limit_mb=2048 -artifact_prefix=${WORK}/ -print_final_stats=1 ${folders}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${output}\n${FUZZER} failed (${status}); the failing input is in ${WORK}")
endif()
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" executed "${output}")
string(REGEX REPLACE ".* " "" executed "${executed}")
message(STATUS "${FUZZER}: ${seeds} seeds and regressions; ${executed} inputs ran (libFuzzer adds the empty one)")
