# Writes the demo installation the read-only demo cases share: cmake -DDEMO=<tallric-demo>
# -DFOLDER=<folder> -P WriteSharedDemo.cmake. The folder is written anew on every run, so the cases
# always read what today's generator writes, dated today.
file(REMOVE_RECURSE "${FOLDER}")
execute_process(COMMAND "${DEMO}" "${FOLDER}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE_RECURSE "${FOLDER}")
    message(FATAL_ERROR "the demo installation could not be written (${result})")
endif()
