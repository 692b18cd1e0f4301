# One case of a misuse test, run as cmake -P: the sound form of the case must
# compile, and the misuse must not, with an error matching EXPECT. Warnings
# are errors; FLAGS say how far to compile (-fsyntax-only for C++; C needs
# -c, since its compiler warns of dropped results only past the syntax).
#   -DCOMPILER= -DSOURCE= -DCASE= -DEXPECT= -DFLAGS=<list>
set(command ${COMPILER} ${FLAGS} -Wall -Wextra -Wpedantic -Werror -DMISUSE_${CASE} ${SOURCE})
execute_process(COMMAND ${command} -DSOUND RESULT_VARIABLE sound_status OUTPUT_VARIABLE sound_output ERROR_VARIABLE sound_output)
if(NOT sound_status EQUAL 0)
  message(FATAL_ERROR "the sound form of ${CASE} does not compile:\n${sound_output}")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE misuse_status OUTPUT_VARIABLE misuse_output ERROR_VARIABLE misuse_output)
if(misuse_status EQUAL 0)
  message(FATAL_ERROR "the misuse ${CASE} compiles")
endif()
if(NOT misuse_output MATCHES "${EXPECT}")
  message(FATAL_ERROR "the misuse ${CASE} fails without an error matching '${EXPECT}':\n${misuse_output}")
endif()
message(STATUS "${CASE}: refused as expected")
