# A run of the program lasts a millisecond or two, so loading and relocating shared libraries (libcrypto
# alone brings some 21,000 relocations) would cost as much as its work. Outside the sanitizer build
# libcrypto comes from its static archive, and varnel-verify is a static position-independent
# executable (varnel_static_program): no loader at all, its own address still randomised, and its
# relocations packed (RELR) so that applying them at start touches little.
# Included after OpenSSL is found; it points its imported target at the archive.
#
# What a static link of libcrypto needs is what its package says: `pkg-config --static --libs libcrypto`
# (OpenSSL 3.5's libcrypto.a, for one, needs zlib and zstd). Where pkg-config or any archive of that link
# line is missing, the build links the shared library instead and says so.

option(VARNEL_STATIC_LINK "Link libstdc++ and libcrypto statically (ignored by the sanitizer build)" ON)

# The program itself. (Not with -static-libstdc++: g++ would then link libc shared again.) libcrypto's
# unused module-loading and name-resolving code calls glibc functions that would need glibc's shared
# libraries at run time, which the linker warns of: those calls go to failing stand-ins instead
# (cmake/static_program_stubs.cpp), and the program needs no shared library at all.
set(VARNEL_WRAPPED_LIBC_CALLS dlopen getaddrinfo gethostbyname)
function(varnel_static_program target)
  if(VARNEL_STATIC_LINK_IN_USE)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/static_program_stubs.cpp")
    list(TRANSFORM VARNEL_WRAPPED_LIBC_CALLS PREPEND "-Wl,--wrap=" OUTPUT_VARIABLE wraps)
    target_link_options(${target} PRIVATE -static-pie -Wl,-z,pack-relative-relocs -Wl,--gc-sections ${wraps})
  endif()
endfunction()

set(VARNEL_STATIC_LINK_IN_USE OFF)
if(NOT VARNEL_STATIC_LINK OR VARNEL_SANITIZE)
  return()
endif()

# The C library's own parts (libc.a and its companions come with the compiler's libc6-dev) are linked
# by name, so that the test programs, which are not static, take the shared C library.
set(VARNEL_LIBC_PARTS c m dl pthread rt resolv util anl)

# varnel_static_link_line(<prefix> <module>): the archives of <module>'s static link line, its first
# library in <prefix>_ARCHIVE and the others it needs in <prefix>_NEEDS (archives, and the C library's
# parts by name), its other flags (-pthread) in <prefix>_OPTIONS; what is missing in <prefix>_MISSING.
function(varnel_static_link_line prefix module)
  pkg_check_modules(VARNEL_PC_${prefix} QUIET ${module})
  if(NOT VARNEL_PC_${prefix}_FOUND)
    set(${prefix}_MISSING "${module}.pc (pkg-config knows no ${module})" PARENT_SCOPE)
    return()
  endif()
  set(archive "")
  set(needs "")
  set(missing "")
  foreach(library IN LISTS VARNEL_PC_${prefix}_STATIC_LIBRARIES)
    if(library IN_LIST VARNEL_LIBC_PARTS)
      list(APPEND needs ${library})
      continue()
    endif()
    find_library(VARNEL_ARCHIVE_${library} NAMES lib${library}.a HINTS ${VARNEL_PC_${prefix}_STATIC_LIBRARY_DIRS})
    if(NOT VARNEL_ARCHIVE_${library})
      list(APPEND missing lib${library}.a)
    elseif(archive STREQUAL "")
      set(archive "${VARNEL_ARCHIVE_${library}}")
    else()
      list(APPEND needs "${VARNEL_ARCHIVE_${library}}")
    endif()
  endforeach()
  set(${prefix}_ARCHIVE "${archive}" PARENT_SCOPE)
  set(${prefix}_NEEDS "${needs}" PARENT_SCOPE)
  set(${prefix}_OPTIONS "${VARNEL_PC_${prefix}_STATIC_LDFLAGS_OTHER}" PARENT_SCOPE)
  set(${prefix}_MISSING "${missing}" PARENT_SCOPE)
endfunction()

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  set(_static_missing "pkg-config")
else()
  varnel_static_link_line(_crypto libcrypto)
  set(_static_missing ${_crypto_MISSING})
endif()
if(_static_missing)
  list(JOIN _static_missing ", " _static_missing)
  message(WARNING "varnel-verify links libcrypto as a shared library, not statically: the static link "
                  "needs ${_static_missing}, not found. The program works the same but starts slower. "
                  "scripts/install-deps installs the packages that carry the archives; "
                  "-DVARNEL_STATIC_LINK=OFF chooses the shared libraries without this warning.")
  return()
endif()
set(VARNEL_STATIC_LINK_IN_USE ON)
set(_static_line ${_crypto_ARCHIVE} ${_crypto_NEEDS} ${_crypto_OPTIONS})
list(JOIN _static_line " " _static_line)
message(STATUS "Static link of libcrypto: ${_static_line}")

# Each function and object in a section of its own, so that the program's link drops what it never
# reaches (--gc-sections above): less code to map, and fewer pages of it resident.
add_compile_options(-ffunction-sections -fdata-sections)

find_package(Threads REQUIRED)
function(varnel_use_archive target archive needs options)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${archive}" IMPORTED_LOCATION_RELEASE "${archive}"
                                             IMPORTED_LOCATION_DEBUG "${archive}")
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${needs} Threads::Threads)
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_OPTIONS ${options})
endfunction()
varnel_use_archive(OpenSSL::Crypto "${_crypto_ARCHIVE}" "${_crypto_NEEDS}" "${_crypto_OPTIONS}")
