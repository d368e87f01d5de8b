# The demo installation the read-only demo cases share. Under the sanitizers the generator takes
# minutes on a busy machine, so the build writes it once whenever the generator changed, and the
# fixture before the cases copies it; the cases read data dated today, so on a later day (or where
# the build was of some targets only) the fixture writes it anew.
#   cmake -DDEMO=<tallric-demo> -DWRITTEN=<folder> [-DFOLDER=<folder>] -P WriteSharedDemo.cmake
# writes the installation into WRITTEN unless it is there from today's generator, then copies it
# into FOLDER when given.
set(stamp "${WRITTEN}/.written")
string(TIMESTAMP today "%Y-%m-%d")
set(written "")
if(EXISTS "${stamp}")
    file(READ "${stamp}" written)
endif()
if(NOT written STREQUAL today OR "${DEMO}" IS_NEWER_THAN "${stamp}")
    file(REMOVE_RECURSE "${WRITTEN}")
    execute_process(COMMAND "${DEMO}" "${WRITTEN}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        file(REMOVE_RECURSE "${WRITTEN}")
        message(FATAL_ERROR "the demo installation could not be written (${result})")
    endif()
    file(WRITE "${stamp}" "${today}")
endif()
if(DEFINED FOLDER)
    file(REMOVE_RECURSE "${FOLDER}")
    file(MAKE_DIRECTORY "${FOLDER}")
    # cp keeps the files' times, which the journals' readers compare.
    execute_process(COMMAND cp -a -- "${WRITTEN}/." "${FOLDER}" RESULT_VARIABLE result)
    file(REMOVE "${FOLDER}/.written")
    if(NOT result EQUAL 0)
        file(REMOVE_RECURSE "${FOLDER}")
        message(FATAL_ERROR "the demo installation could not be copied (${result})")
    endif()
endif()
