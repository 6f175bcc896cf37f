# Turns the compiler's lang.inc into a C++ header that names every message
# number:  "msgName    = 5;"  becomes  "inline constexpr int msgName = 5;".
file(STRINGS ${INC} lines)
set(out "// Generated from lang.inc by the build; do not edit.\n#pragma once\n\n")
set(last 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) *= ([0-9]+);")
    string(APPEND out "inline constexpr int ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};\n")
    if(CMAKE_MATCH_2 GREATER last)
      set(last ${CMAKE_MATCH_2})
    endif()
  endif()
endforeach()
# The highest message number the robot's code may use.
string(APPEND out "\ninline constexpr int kLastMessage = ${last};\n")
file(WRITE ${OUT}.tmp "${out}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
