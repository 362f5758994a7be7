# cmake -DSCDOC=scdoc -DSOURCE=NAME.N.scd -DPAGE=NAME.N -DEPOCH=SECONDS
#       -P render.cmake
# Writes the roff page PAGE from its scdoc source. scdoc dates the page by
# SOURCE_DATE_EPOCH: the build's own when it has one, else EPOCH.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
endif()
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE})
  message(FATAL_ERROR "scdoc failed on ${SOURCE}: ${status}")
endif()
