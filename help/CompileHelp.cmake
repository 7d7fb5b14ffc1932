# Runs chmcmd on one project and moves the .chm to OUTPUT. Quiet on success; on failure prints
# what the compiler said.
#   cmake -DCHMCMD=... -DPROJECT_DIR=... -DPROJECT_FILE=x.hhp -DOUTPUT=.../x.chm -P CompileHelp.cmake
execute_process(
  COMMAND ${CHMCMD} ${PROJECT_FILE}
  WORKING_DIRECTORY ${PROJECT_DIR}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
get_filename_component(name ${OUTPUT} NAME)
if(NOT result EQUAL 0 OR NOT EXISTS ${PROJECT_DIR}/${name} OR output MATCHES "[Ee]rror")
  message(FATAL_ERROR "chmcmd failed (exit ${result}) on ${PROJECT_DIR}/${PROJECT_FILE}:\n${output}")
endif()
file(RENAME ${PROJECT_DIR}/${name} ${OUTPUT})
