# A front end's words live in a words file beside its code: one "name = text" line each, where
# text is what stands between the quotes of a C++ string ("\n" for a line break), and "#" lines
# are comments. words_header() turns the file into a header of constants, so that a misspelt
# name is a compile error; the header is made again whenever the file changes.
function(words_header words_file header namespace)
  set(input ${CMAKE_CURRENT_SOURCE_DIR}/${words_file})
  file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${input})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} text)
  set(out "#pragma once\n\n// Made by the build from ${shown}: change the words there.\nnamespace ${namespace} {\n")
  # Line by line through string(FIND), not through a CMake list: a list would split at every
  # ";" and join across "[" and "]" in the words.
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      string(LENGTH "${text}" end)
    endif()
    string(SUBSTRING "${text}" 0 ${end} line)
    string(LENGTH "${text}" length)
    math(EXPR next "${end} + 1")
    if(next LESS length)
      string(SUBSTRING "${text}" ${next} -1 text)
    else()
      set(text "")  # the last line, with or without its line break
    endif()
    if(line MATCHES "^#(.*)$")
      string(APPEND out "//${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^([A-Za-z][A-Za-z0-9]*) = (.*)$")
      string(APPEND out "inline constexpr const char* ${CMAKE_MATCH_1} = \"${CMAKE_MATCH_2}\"")
      string(APPEND out ";\n")
    elseif(line STREQUAL "")
      string(APPEND out "\n")
    else()
      message(FATAL_ERROR "${shown}: not a \"name = text\" line: ${line}")
    endif()
  endwhile()
  string(APPEND out "\n}  // namespace ${namespace}\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${header} CONTENT "${out}" @ONLY)
endfunction()
