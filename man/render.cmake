# cmake -DSCDOC=scdoc -DSOURCE=NAME.1.scd -DPAGE=NAME.1 -P render.cmake
# Writes the roff page PAGE from its scdoc source.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE})
  message(FATAL_ERROR "scdoc failed on ${SOURCE}: ${status}")
endif()
