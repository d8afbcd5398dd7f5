# A libFuzzer target under ctest: every input of the seed corpus and of regressions/, then mutations from a
# fixed seed, as many as the standalone driver of the other builds tries (400 a seed) or as many as fit in
# the time below, whichever ends first. Some readers take a second or more an input under the sanitizers and
# the coverage hooks, so a fixed count alone can outrun the test's time limit on a slow or busy machine; the
# seeds and regressions always all run, since libFuzzer checks the time only after them.
# What the run finds new goes to a scratch folder emptied first, so the source folders are never written.
#   cmake -DFUZZER=... -DCORPUS=... -DREGRESSIONS=... -DWORK=... -P libfuzzer_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/found)
set(folders ${WORK}/found)
set(seeds 1)  # the empty input
foreach(folder IN ITEMS ${CORPUS} ${REGRESSIONS})
    if(IS_DIRECTORY ${folder})
        file(GLOB inputs LIST_DIRECTORIES false ${folder}/*)
        list(LENGTH inputs count)
        math(EXPR seeds "${seeds} + ${count}")
        list(APPEND folders ${folder})
    endif()
endforeach()
math(EXPR runs "${seeds} * 401")
set(seconds 120)
execute_process(
    COMMAND ${FUZZER} -seed=1 -runs=${runs} -max_total_time=${seconds} -timeout=60 -rss_limit_mb=2048 -artifact_prefix=${WORK}/
            -print_final_stats=1 ${folders}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${output}\n${FUZZER} failed (${status}); the failing input is in ${WORK}")
endif()
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" executed "${output}")
string(REGEX REPLACE ".* " "" executed "${executed}")
if(executed LESS runs)
    message(STATUS "${seeds} seeds and their mutations: ${executed} of ${runs} inputs ran in ${seconds} s")
else()
    message(STATUS "${seeds} seeds and their mutations: ${executed} inputs ran")
endif()
