# Runs PROGRAM and compares its exit status, standard output and standard
# error byte for byte with EXPECTED_STATUS and the files EXPECTED_STDOUT and
# EXPECTED_STDERR. Used as: cmake -DPROGRAM=... -P CompareStreams.cmake
execute_process(COMMAND ${PROGRAM}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE actual_stdout
  ERROR_VARIABLE actual_stderr)
file(READ ${EXPECTED_STDOUT} expected_stdout)
file(READ ${EXPECTED_STDERR} expected_stderr)
set(failed FALSE)
if(NOT status STREQUAL EXPECTED_STATUS)
  message(SEND_ERROR "exit status ${status}, expected ${EXPECTED_STATUS}")
  set(failed TRUE)
endif()
foreach(stream stdout stderr)
  if(NOT actual_${stream} STREQUAL expected_${stream})
    message(SEND_ERROR "${stream} differs.\n--- expected\n${expected_${stream}}\n--- actual\n${actual_${stream}}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "output of ${PROGRAM} is not as expected")
endif()
