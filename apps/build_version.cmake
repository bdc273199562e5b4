# Writes build_version.h from its template: the project version and the commit of the source
# tree ("-dirty" when it has uncommitted changes; "unknown" outside a git checkout).
find_package(Git QUIET)
set(COMMIT "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty --abbrev=12
                  OUTPUT_VARIABLE described RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0 AND described)
    set(COMMIT "${described}")
  endif()
endif()
# file(CONFIGURE) leaves the file untouched when its content is the same.
file(READ ${TEMPLATE} template)
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${template}" @ONLY)
