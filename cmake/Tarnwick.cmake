# One function per kind of target, so that each folder's CMakeLists is a few lines.
include(GenerateExportHeader)

# tarnwick_add_shared(NAME target EXPORT_MACRO MACRO SOURCES ... LIBS ...)
# A shared library of the platform or the form base: hidden symbols, one export macro.
function(tarnwick_add_shared name)
  cmake_parse_arguments(ARG "" "EXPORT_MACRO;EXPORT_FILE" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  generate_export_header(${name} EXPORT_MACRO_NAME ${ARG_EXPORT_MACRO}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${ARG_EXPORT_FILE})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
  tarnwick_warnings(${name})
endfunction()

# tarnwick_add_module_part(NAME target SOURCES ... LIBS ...)
# A folder of the module (schema, codes, entry, ...): a static archive linked whole into
# libtarnwick.so, and linked directly by that folder's tests.
function(tarnwick_add_module_part name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC tarnwick_userforms ${ARG_LIBS})
  tarnwick_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY TARNWICK_MODULE_PARTS ${name})
endfunction()

# tarnwick_add_test(NAME target SOURCES ... LIBS ... [DATABASE])
# A GoogleTest executable run offscreen. DATABASE suites run twice: on SQLite and, when
# TARNWICK_TEST_PG names a server, on PostgreSQL (they skip there otherwise).
function(tarnwick_add_test name)
  cmake_parse_arguments(ARG "DATABASE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  tarnwick_warnings(${name})
  set(env "QT_QPA_PLATFORM=offscreen")
  if(ARG_DATABASE)
    add_test(NAME ${name}_sqlite COMMAND ${name})
    set_tests_properties(${name}_sqlite PROPERTIES
      ENVIRONMENT "${env};TARNWICK_TEST_DB=sqlite" SKIP_RETURN_CODE 77)
    add_test(NAME ${name}_postgresql COMMAND ${name})
    set_tests_properties(${name}_postgresql PROPERTIES
      ENVIRONMENT "${env};TARNWICK_TEST_DB=postgresql" SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

function(tarnwick_warnings name)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
