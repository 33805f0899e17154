# Test programs whose make-up differs between the systems, declared once.
#
#   ovk_test_program(NAME SOURCES src... [LINUX_SOURCES src...] [WINDOWS_DEPENDS target...])
#
# The program of SOURCES, with LINUX_SOURCES added outside Windows (cases
# for faults or facilities Windows lacks). On Windows it is built after
# WINDOWS_DEPENDS: the children and stand-ins it finds beside itself.
function(ovk_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINUX_SOURCES;WINDOWS_DEPENDS")
  if(WIN32)
    add_executable(${name} ${arg_SOURCES})
    if(arg_WINDOWS_DEPENDS)
      add_dependencies(${name} ${arg_WINDOWS_DEPENDS})
    endif()
  else()
    add_executable(${name} ${arg_SOURCES} ${arg_LINUX_SOURCES})
  endif()
endfunction()

#   ovk_program_path(TARGET SCOPE VARIABLE PROGRAM)
#
# Defines VARIABLE for TARGET (SCOPE: PRIVATE or INTERFACE) as the path of
# our program PROGRAM, built first. A Windows program gets the file name
# alone and finds it beside itself (program_process.h): the build's Unix
# path means nothing to it.
function(ovk_program_path target scope variable program)
  if(WIN32)
    set(path "$<TARGET_FILE_NAME:${program}>")
  else()
    set(path "$<TARGET_FILE:${program}>")
  endif()
  target_compile_definitions(${target} ${scope} ${variable}="${path}")
  add_dependencies(${target} ${program})
endfunction()
