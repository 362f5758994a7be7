# Makes the main dictionary OUT from the word list LIST with LXVDICT, and
# says in the build log how many words were left out, listing them in
# LEFT_OUT.
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(
  COMMAND ${LXVDICT} build ${LIST} ${OUT}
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
message(STATUS "${summary}; ${count} words of ${LIST} left out "
               "(listed in ${LEFT_OUT})")
