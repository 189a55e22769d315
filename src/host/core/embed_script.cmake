# Writes OUTPUT: a C++ file defining host::detail::NAME as the text of INPUT.
file(READ "${INPUT}" text)
string(FIND "${text}" ")js\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}.\n#include <string_view>\nnamespace host::detail {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"js(${text})js\";\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
