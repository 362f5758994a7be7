# cmake -DGZIP=gzip -DINPUT=FILE -DOUTPUT=FILE.gz -P gzip_file.cmake
# Compresses INPUT into OUTPUT at the highest level and without the name and
# time stamp, so that the same input always gives the same bytes.
execute_process(COMMAND ${GZIP} -9 -n -c INPUT_FILE ${INPUT}
                OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
