# Build settings every target of this project takes, as usage requirements of one interface
# target rather than directory-wide options, so that nothing reaches code we do not build.
add_library(review_options INTERFACE)
target_compile_features(review_options INTERFACE cxx_std_20)
target_include_directories(review_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(review_options INTERFACE -Wall -Wextra -Wpedantic
                       $<$<BOOL:${REVIEW_WERROR}>:-Werror>)
# Debian's hardening for every build that is not instrumented: checked buffer functions where
# the compiler optimises, and the relocations read-only before the program starts.
if(NOT REVIEW_SANITIZE AND NOT REVIEW_FUZZ)
  target_compile_definitions(review_options INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(review_options INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
if(REVIEW_SANITIZE)
  target_compile_options(review_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(review_options INTERFACE -fsanitize=address,undefined)
endif()
if(REVIEW_FUZZ)
  # Every library is instrumented for coverage and checked by the sanitizers while fuzzing.
  target_compile_options(review_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(review_options INTERFACE -fsanitize=address,undefined)
endif()

# The version the programs print: a generated header, so that only what includes it is rebuilt
# when the version changes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.hpp.in
               ${PROJECT_BINARY_DIR}/generated/review_version.hpp @ONLY)
add_library(review_version INTERFACE)
target_include_directories(review_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# review_add_library(NAME KIND SOURCES...) and review_add_executable(NAME SOURCES...): the
# project's targets, each with the settings above.
function(review_add_library name kind)
  add_library(${name} ${kind} ${ARGN})
  target_link_libraries(${name} PRIVATE review_options)
  set_target_properties(${name} PROPERTIES CXX_EXTENSIONS OFF)
endfunction()

function(review_add_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE review_options)
  set_target_properties(${name} PROPERTIES CXX_EXTENSIONS OFF)
endfunction()
