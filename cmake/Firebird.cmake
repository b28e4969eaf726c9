# Firebird client library (libfbclient) and its OO API headers.
find_path(FIREBIRD_INCLUDE_DIR firebird/Interface.h)
find_library(FIREBIRD_CLIENT_LIBRARY NAMES fbclient)
if(NOT FIREBIRD_INCLUDE_DIR OR NOT FIREBIRD_CLIENT_LIBRARY)
  message(FATAL_ERROR "Firebird client library not found: run scripts/setup")
endif()
# The client is opened when the first connection is made (data/fb/client.cpp),
# on the thread that attaches while the window is built: headers only at
# build time, the run-time name taken from the library itself.
execute_process(COMMAND objdump -p ${FIREBIRD_CLIENT_LIBRARY} OUTPUT_VARIABLE _fb_dyn)
string(REGEX MATCH "SONAME +([^\n ]+)" _ ${_fb_dyn})
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "no SONAME in ${FIREBIRD_CLIENT_LIBRARY}")
endif()
set(FIREBIRD_CLIENT_SONAME ${CMAKE_MATCH_1})
add_library(Firebird::client INTERFACE IMPORTED)
set_target_properties(Firebird::client PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${FIREBIRD_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
