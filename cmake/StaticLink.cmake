# A run of the program lasts a millisecond or two, so loading and relocating shared libraries (libcrypto
# alone brings some 21,000 relocations) would cost as much as its work. Outside the sanitizer build
# libcrypto and ICU come from their static archives, and varnel-verify is a static position-independent
# executable (varnel_static_program): no loader at all, its own address still randomised, and its
# relocations packed (RELR) so that applying them at start touches little.
# Included after OpenSSL and ICU are found; it points their imported targets at the archives.

option(VARNEL_STATIC_LINK "Link libstdc++, libcrypto and ICU statically (ignored by the sanitizer build)" ON)

# The program itself. (Not with -static-libstdc++: g++ would then link libc shared again.) The linker
# warns that libcrypto's unused network and module-loading code (getaddrinfo, dlopen) would need glibc's
# shared libraries at run time: the program calls neither.
function(varnel_static_program target)
  if(VARNEL_STATIC_LINK AND NOT VARNEL_SANITIZE)
    target_link_options(${target} PRIVATE -static-pie -Wl,-z,pack-relative-relocs -Wl,--gc-sections)
  endif()
endfunction()

if(NOT VARNEL_STATIC_LINK OR VARNEL_SANITIZE)
  return()
endif()

# Each function and object in a section of its own, so that the program's link drops what it never
# reaches (--gc-sections above): less code to map, and fewer pages of it resident.
add_compile_options(-ffunction-sections -fdata-sections)

find_package(Threads REQUIRED)
find_library(VARNEL_LIBCRYPTO_ARCHIVE NAMES libcrypto.a REQUIRED)
find_library(VARNEL_LIBICUUC_ARCHIVE NAMES libicuuc.a REQUIRED)
find_library(VARNEL_LIBICUDATA_ARCHIVE NAMES libicudata.a REQUIRED)

function(varnel_use_archive target archive)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${archive}" IMPORTED_LOCATION_RELEASE "${archive}"
                                             IMPORTED_LOCATION_DEBUG "${archive}")
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ARGN})
endfunction()

varnel_use_archive(OpenSSL::Crypto "${VARNEL_LIBCRYPTO_ARCHIVE}" ${CMAKE_DL_LIBS} Threads::Threads)
add_library(varnel_icudata STATIC IMPORTED)
set_target_properties(varnel_icudata PROPERTIES IMPORTED_LOCATION "${VARNEL_LIBICUDATA_ARCHIVE}")
varnel_use_archive(ICU::uc "${VARNEL_LIBICUUC_ARCHIVE}" varnel_icudata Threads::Threads)
