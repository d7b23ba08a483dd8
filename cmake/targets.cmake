# The kinds of target the project is made of.

# Links `target` with libraries known to pkg-config.
function(pimora_use_packages target)
  foreach(package IN LISTS ARGN)
    pkg_check_modules(${package} REQUIRED QUIET IMPORTED_TARGET GLOBAL ${package})
    target_link_libraries(${target} PRIVATE PkgConfig::${package})
  endforeach()
endfunction()

# Gives `target` the headers of pkg-config packages whose libraries it does not link.
function(pimora_use_headers target)
  foreach(package IN LISTS ARGN)
    pkg_check_modules(${package} REQUIRED QUIET ${package})
    target_include_directories(${target} PRIVATE ${${package}_INCLUDE_DIRS})
    target_compile_options(${target} PRIVATE ${${package}_CFLAGS_OTHER})
  endforeach()
endfunction()

# pimora_layer(folder [USES folder...] [PACKAGES name...] [HEADERS name...])
# One folder of src/ as the library pimora_<folder>, with "/" written as "_". HEADERS names packages
# used for their headers alone.
function(pimora_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "USES;PACKAGES;HEADERS")
  string(REPLACE "/" "_" name ${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/platform/modules/|/src/app/main\\.cpp$")
  if(NOT sources)
    file(CONFIGURE OUTPUT empty.cpp CONTENT "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
  endif()

  add_library(pimora_${name} STATIC ${sources})
  target_include_directories(pimora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src
                                                   ${PROJECT_SOURCE_DIR}/include)
  list(TRANSFORM layer_USES REPLACE "/" "_")
  list(TRANSFORM layer_USES PREPEND pimora_)
  target_link_libraries(pimora_${name} PUBLIC ${layer_USES})
  pimora_use_packages(pimora_${name} ${layer_PACKAGES})
  pimora_use_headers(pimora_${name} ${layer_HEADERS})
  set_property(GLOBAL APPEND PROPERTY PIMORA_LAYERS ${folder})
endfunction()

# pimora_module(name PACKAGES name...)
# A back end in src/platform/modules/<name>/ whose libraries are too costly to load at every start.
# It becomes pimora_<name>.so beside the executable and is opened on first use.
function(pimora_module name)
  cmake_parse_arguments(PARSE_ARGV 1 module "" "" "PACKAGES")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/modules/${name}/*.cpp)
  add_library(pimora_${name} MODULE ${sources})
  set_target_properties(pimora_${name} PROPERTIES PREFIX ""
                                                  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  target_include_directories(pimora_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  pimora_use_packages(pimora_${name} ${module_PACKAGES})
  add_dependencies(pimora_platform pimora_${name})
endfunction()

# Makes an executable hold and export the functions that include/pimora/library.h declares.
function(pimora_export_library target)
  set(header ${PROJECT_SOURCE_DIR}/include/pimora/library.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} declarations)
  string(REGEX MATCHALL "(zam|oxn)[A-Z][A-Za-z]+" names "${declarations}")
  foreach(name IN LISTS names)
    target_link_options(${target} PRIVATE LINKER:--undefined=${name},--export-dynamic-symbol=${name})
  endforeach()
endfunction()

# pimora_plugin(name source...)
# A plug-in in plain C, which sees only include/. It becomes plugins/<name>.so in the build folder.
function(pimora_plugin name)
  add_library(${name}_plugin MODULE ${ARGN})
  set_target_properties(${name}_plugin PROPERTIES PREFIX "" OUTPUT_NAME ${name} C_STANDARD 11
                        C_EXTENSIONS OFF LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins)
  target_include_directories(${name}_plugin PRIVATE ${PROJECT_SOURCE_DIR}/include)
endfunction()
