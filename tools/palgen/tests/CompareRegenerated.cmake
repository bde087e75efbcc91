# Runs a data tool into OUT_DIR and fails unless every file it writes there is
# byte-identical to the file of the same name in DATA_DIR, and the tool wrote
# at least one file. Used by the content tests of palgen, fontc and picgen.
#   -DCOMMAND=<tool;args...> -DOUT_DIR=<dir> -DDATA_DIR=<dir>
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tool failed (${rc}): ${COMMAND}")
endif()
file(GLOB written RELATIVE ${OUT_DIR} ${OUT_DIR}/*)
list(LENGTH written count)
if(count EQUAL 0)
  message(FATAL_ERROR "the tool wrote nothing into ${OUT_DIR}")
endif()
set(stale "")
foreach(name ${written})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT_DIR}/${name} ${DATA_DIR}/${name}
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale ${name})
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "data files differ from what the tools make now (run the 'content' target): ${stale}")
endif()
message(STATUS "${count} files match")
