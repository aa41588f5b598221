# Builds the cache template from the schema file:
#   cmake -DSQLITE3=... -DSCHEMA=... -DOUTPUT=... -P generate-template.cmake
# The file is made under a temporary name and renamed into place, so a failed
# run never leaves a half-written template behind. A fresh database from the
# same statements has the same bytes every time.
set(tmp "${OUTPUT}.tmp")
file(REMOVE "${tmp}" "${tmp}-journal")
get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(
  COMMAND "${SQLITE3}" -bail "${tmp}" ".read '${SCHEMA}'"
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "cache template: ${SCHEMA} failed: ${errors}")
endif()
file(RENAME "${tmp}" "${OUTPUT}")
