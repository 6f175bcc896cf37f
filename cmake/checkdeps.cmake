# Compares each module's DEPS in CMakeLists.txt with the folders its files
# include: a module lists exactly the folders its sources include (its own
# folder left out), and its tests include nothing else (besides tests/).
#
#   cmake -DSOURCE_DIR=<source tree> -DDEPS_FILE=<build>/module-deps.txt -P checkdeps.cmake
#
# DEPS_FILE has one line per module: its folder, then the folders of DEPS.

# The folders that the #include "folder/..." lines of `files` name, sorted.
function(included_folders out)
  set(found)
  foreach(f IN LISTS ARGN)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)/.*$" "\\1" folder "${line}")
      list(APPEND found ${folder})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

file(STRINGS ${DEPS_FILE} modules)
set(problems 0)
foreach(entry IN LISTS modules)
  string(STRIP "${entry}" entry)
  string(REPLACE " " ";" entry "${entry}")
  list(POP_FRONT entry name)
  set(deps ${entry})
  list(SORT deps)

  file(GLOB files ${SOURCE_DIR}/${name}/*.cc ${SOURCE_DIR}/${name}/*.h)
  file(GLOB tests ${SOURCE_DIR}/${name}/*_test.cc)
  if(tests)
    list(REMOVE_ITEM files ${tests})
  endif()

  included_folders(used ${files})
  list(REMOVE_ITEM used ${name})
  set(missing ${used})
  set(unused ${deps})
  if(deps)
    list(REMOVE_ITEM missing ${deps})
  endif()
  if(used)
    list(REMOVE_ITEM unused ${used})
  endif()
  if(missing)
    list(JOIN missing " " text)
    message("module ${name}: its files include ${text}, which its DEPS do not list")
    math(EXPR problems "${problems} + 1")
  endif()
  if(unused)
    list(JOIN unused " " text)
    message("module ${name}: its DEPS list ${text}, which none of its files include")
    math(EXPR problems "${problems} + 1")
  endif()

  foreach(t IN LISTS tests)
    included_folders(test_used ${t})
    list(REMOVE_ITEM test_used ${name} tests ${deps})
    if(test_used)
      list(JOIN test_used " " text)
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${t})
      message("module ${name}: the test ${rel} includes ${text}, which the module's DEPS do not list")
      math(EXPR problems "${problems} + 1")
    endif()
  endforeach()
endforeach()

if(problems GREATER 0)
  message(FATAL_ERROR "The DEPS of morvelt_module() in CMakeLists.txt and the #include lines "
                      "disagree (${problems} problem(s) above): make the DEPS name exactly the "
                      "folders the module's files include.")
endif()
list(LENGTH modules count)
message("The DEPS of all ${count} modules match their #include lines.")
