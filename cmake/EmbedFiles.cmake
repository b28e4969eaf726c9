# Writes a C++ source holding files as byte arrays:
#   cmake -DOUTPUT=x.cpp -DNAMESPACE=ns -DFUNCTION=f -DFILES="a;b" -P EmbedFiles.cmake
# defines `const std::vector<vx::EmbeddedFile>& ns::f()`, declared in the header HEADER.
set(body "")
set(entries "")
set(i 0)
foreach(f ${FILES})
  file(READ "${f}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  get_filename_component(name "${f}" NAME)
  file(SIZE "${f}" size)
  string(APPEND body "static const char f${i}[] = {${bytes}0};\n")
  string(APPEND entries "        {\"${name}\", std::string(f${i}, ${size})},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUTPUT}" "#include \"${HEADER}\"\nnamespace ${NAMESPACE} {\nnamespace {\n${body}}\nconst std::vector<vx::EmbeddedFile>& ${FUNCTION}() {\n    static const std::vector<vx::EmbeddedFile> files = {\n${entries}    };\n    return files;\n}\n}\n")
