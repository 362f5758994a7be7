# Makes the main dictionary OUT (and its suggestion file beside it, ranked
# by the word list FREQUENCIES) from the word list LIST with LXVDICT, and
# says in the build log how many words were left out, listing them in
# LEFT_OUT.
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(
  COMMAND ${LXVDICT} build ${LIST} ${OUT} --frequencies ${FREQUENCIES}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE summary
  ERROR_VARIABLE problems)
file(WRITE ${LEFT_OUT} "${problems}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lxvdict build ${LIST} ${OUT} failed:\n${problems}")
endif()
string(REGEX MATCHALL "; skipped\n" skipped "${problems}")
list(LENGTH skipped count)
string(STRIP "${summary}" summary)
message(STATUS "${summary}\n   ${count} words of ${LIST} left out "
               "(listed in ${LEFT_OUT})")
