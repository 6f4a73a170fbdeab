# The game's version text lives in one place, the file VERSION at the repository's root: the app reports it,
# every replay carries it as its "game" label and every tool prints it for --version. Bumping it is a one-line
# edit of that file. This writes it into a generated header, <build>/generated/PondleVersion.h, which defines
# PONDLE_VERSION; only the files that include it are rebuilt when it changes.
file(STRINGS ${PONDLE_VERSION_SOURCE_DIR}/VERSION PONDLE_VERSION LIMIT_COUNT 1 REGEX "[^ \t]")
string(STRIP "${PONDLE_VERSION}" PONDLE_VERSION)
if(NOT PONDLE_VERSION MATCHES "^[0-9A-Za-z.+-]+$")
  message(FATAL_ERROR "VERSION: expected one line such as 1.2.0, found '${PONDLE_VERSION}'")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PONDLE_VERSION_SOURCE_DIR}/VERSION)
set(PONDLE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${PONDLE_GENERATED_DIR}/PondleVersion.h CONTENT
     "#pragma once\n// Generated from the file VERSION at the repository's root: edit that file, not this one.\n#define PONDLE_VERSION \"@PONDLE_VERSION@\"\n"
     @ONLY)
