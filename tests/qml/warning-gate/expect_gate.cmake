# Runs the QML test runner on a file whose only fault is one QML warning from our own files:
# the run must fail and name that warning.
execute_process(COMMAND ${RUNNER} -input ${INPUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "a QML warning from our files passed the runner")
endif()
if(NOT "${err}" MATCHES "QML warnings from our files: 1\n[^\n]*tst_warning_gate.qml:[0-9]+")
  message(FATAL_ERROR "the runner failed without naming the warning")
endif()
if(NOT "${out}" MATCHES "Totals: [0-9]+ passed, 0 failed")
  message(FATAL_ERROR "the gate file's own test did not pass: the failure must come from the warning alone")
endif()
