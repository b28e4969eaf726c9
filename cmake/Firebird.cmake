# Firebird client library (libfbclient) and its OO API headers.
find_path(FIREBIRD_INCLUDE_DIR firebird/Interface.h)
find_library(FIREBIRD_CLIENT_LIBRARY NAMES fbclient)
if(NOT FIREBIRD_INCLUDE_DIR OR NOT FIREBIRD_CLIENT_LIBRARY)
  message(FATAL_ERROR "Firebird client library not found: run scripts/setup")
endif()
add_library(Firebird::client UNKNOWN IMPORTED)
set_target_properties(Firebird::client PROPERTIES
  IMPORTED_LOCATION ${FIREBIRD_CLIENT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FIREBIRD_INCLUDE_DIR})
