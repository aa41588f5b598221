# Shared linker flags for the shared libraries: every symbol must resolve.
function(trasvio_shared_library_flags target)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# With Ninja the _autogen step is re-run only when a file of its depfile
# changes, and a source newly found by a glob is not among them: in an
# existing build directory its Q_OBJECT would never be moc'ed. A generated
# header listing the sources is part of the target (so it lands in the
# depfile) and is rewritten exactly when that list changes.
function(trasvio_autogen_depends target)
  string(REPLACE ";" "\n// " listing "// ${ARGN}")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_sourcelist.h CONTENT "${listing}\n")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_sourcelist.h)
endfunction()

# Adds every subdirectory of DIR that has its own CMakeLists.txt, so that
# areas can be added without touching a shared list.
function(trasvio_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Copies a file or directory beside the program at build time.
function(trasvio_ship target src dest)
  if(IS_DIRECTORY ${src})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${src} ${TRASVIO_BIN_DIR}/${dest})
  else()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${TRASVIO_BIN_DIR}/${dest})
  endif()
endfunction()

# trasvio_add_test(NAME name SOURCES ... [LIBS ...] [CORE])
# A QtTest executable registered with CTest, run offscreen with a private
# home directory and a pinned time zone. In a sanitizer build, memory errors
# and undefined behaviour fail the test; leak reports are off, since Qt keeps
# platform and style objects (and deferred deletions) alive past exit.
# CORE marks a suite of the widget-free core: it links the widget-free
# fixtures (with LIBS trasvio-core, not trasvio-app) and is compiled like the
# core, so it cannot reach a widget either.
function(trasvio_add_test)
  cmake_parse_arguments(T "CORE" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  if(T_CORE)
    target_link_libraries(${T_NAME} PRIVATE trasvio-test-support-core Qt5::Test ${T_LIBS})
    trasvio_forbid_widgets(${T_NAME})
  else()
    target_link_libraries(${T_NAME} PRIVATE trasvio-test-support Qt5::Test ${T_LIBS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(home ${CMAKE_BINARY_DIR}/tests/home/${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${TRASVIO_BIN_DIR})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;TZ=Europe/Moscow;LC_ALL=C.UTF-8;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_CACHE_HOME=${home}/.cache;XDG_RUNTIME_DIR=${home}/run;TRASVIO_BIN_DIR=${TRASVIO_BIN_DIR};TRASVIO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  file(MAKE_DIRECTORY ${home}/run)
  file(CHMOD ${home}/run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# Code that must stay free of widgets (kelmora-common's core/, the program's
# core library trasvio-core, the fixtures its tests use) has no widget module
# on its include path, so <QWidget> is not found. A spelled-out
# <QtWidgets/QWidget> would still be found under Qt's base include directory:
# cmake/widget-free/ stands first on the path with the global header that
# every header of a widget, WebKit, Quick or Multimedia module includes, and
# that header stops the compile with the reason.
function(trasvio_forbid_widgets target)
  target_include_directories(${target} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/cmake/widget-free)
endfunction()
