# How the code of src/ is built for its users, applied to each layer by zandrel_layer() and to
# each program where it is made: hardened, and the same whatever folder it is built in. The
# Windows build, which links its runtime in, takes neither.

# Hardened as the distribution builds its own packages: position-independent, the stack
# protector, the C library's checked calls, read-only relocations bound at start. The flags are
# dpkg-buildflags' with every hardening feature on, where it exists, less its optimisation and
# debug choices (the build type's) and its path map (zandrel_harden's); else the same by hand. The
# checked calls need an optimised build; sanitizer builds instrument instead.
option(ZANDREL_HARDENING "Build the programs with the distribution's hardening flags" ON)
if(ZANDREL_HARDENING AND NOT (WIN32 OR ZANDREL_SANITIZE OR ZANDREL_FUZZ))
  set(ZANDREL_HARDENING_CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(ZANDREL_HARDENING_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(ZANDREL_HARDENING_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  find_program(ZANDREL_DPKG_BUILDFLAGS dpkg-buildflags)
  if(ZANDREL_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
          ${ZANDREL_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|f(file|debug|macro)-prefix-map=.*)$")
      set(ZANDREL_HARDENING_${kind} ${flags})
    endforeach()
  endif()
  list(TRANSFORM ZANDREL_HARDENING_CPPFLAGS REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
  include(CheckPIESupported)
  check_pie_supported()
  set(ZANDREL_HARDENED ON)
endif()

# zandrel_harden(<target>): the hardening above (position-independent, the flags; the linker's to
# an executable), then the source and build paths in the debug information (and so in the build
# id) made relative. The build folder's map comes last, so it wins for files inside both, with
# g++ (the last match) and clang++ (the longest).
function(zandrel_harden target)
  if(WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(ZANDREL_HARDENED)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE ${ZANDREL_HARDENING_CPPFLAGS} ${ZANDREL_HARDENING_CXXFLAGS})
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${ZANDREL_HARDENING_LDFLAGS})
    endif()
  endif()
  target_compile_options(${target} PRIVATE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endfunction()
