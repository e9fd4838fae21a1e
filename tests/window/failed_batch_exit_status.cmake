# Starts poiconv-gui with an input that does not exist and an output name, as a
# script would; its pass fails with a message, which is answered, and the
# program must then end with status 1 and write nothing.
# Arguments: XVFB_RUN, ANSWER, GUI, WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(program ${GUI} NAME)

execute_process(
  COMMAND ${XVFB_RUN} -a ${ANSWER} ${program} -- ${GUI} ${WORK}/missing.csv ${WORK}/out.dat
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 90)
message(STATUS "${output}")
if(NOT output MATCHES "answered 1 message boxes")
  message(FATAL_ERROR "expected one message, got: ${output}${errors}")
endif()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "poiconv-gui ended with ${status}, not 1: ${errors}")
endif()
file(GLOB written ${WORK}/*)
if(written)
  message(FATAL_ERROR "poiconv-gui wrote ${written}")
endif()
