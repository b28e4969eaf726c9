# Turns a text file into a C++ source defining `const char* const NAME`.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}" "namespace vx::db {\nstatic const char ${NAME}_data[] = {${bytes}0};\nextern const char* const ${NAME} = ${NAME}_data;\n}\n")
