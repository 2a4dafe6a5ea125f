// Linked into the static program only, where the link renames libcrypto's calls of dlopen, getaddrinfo
// and gethostbyname to these (--wrap). That code loads modules and resolves host names for features the
// program never uses: it reads no OpenSSL configuration and opens no socket. In a static program
// glibc's own versions would need glibc's shared libraries, of the very version linked, at run time, and
// the linker warns of that; these fail as a system without the feature fails instead.

#include <dlfcn.h>
#include <netdb.h>

extern "C" {

void* __wrap_dlopen(const char*, int) { return nullptr; }

int __wrap_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** result) {
  *result = nullptr;
  return EAI_FAIL;
}

hostent* __wrap_gethostbyname(const char*) {
  h_errno = NO_RECOVERY;
  return nullptr;
}

}  // extern "C"
