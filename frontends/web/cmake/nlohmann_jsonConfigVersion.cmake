# The host's nlohmann/json version, read from its header.
file(STRINGS /usr/include/nlohmann/detail/abi_macros.hpp _pondle_json_version REGEX "#define NLOHMANN_JSON_VERSION_M[AI][JN]O?R? +[0-9]+")
string(REGEX REPLACE ".*_MAJOR +([0-9]+).*" "\\1" _major "${_pondle_json_version}")
string(REGEX REPLACE ".*_MINOR +([0-9]+).*" "\\1" _minor "${_pondle_json_version}")
set(PACKAGE_VERSION "${_major}.${_minor}")
if(PACKAGE_FIND_VERSION_MAJOR EQUAL _major AND NOT PACKAGE_VERSION VERSION_LESS PACKAGE_FIND_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
