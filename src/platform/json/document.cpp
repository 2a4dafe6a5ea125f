// Memory for a document's tape nodes: huge pages for the nodes of a large text, ordinary allocation below that.

#include "platform/json/document.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace varnel::json::detail {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Room for this many bytes of nodes is made for a text of a megabyte or more, whose nodes fill a good
// part of a huge page; a smaller text keeps small pages rather than hold 2 MiB for a few nodes.
constexpr std::size_t kHugeFrom = 2 * kHugePage;

}  // namespace

void* allocate_nodes(std::size_t bytes) {
  if (bytes < kHugeFrom) return ::operator new(bytes);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without huge pages the nodes use small ones
#endif
  return p;
}

void free_nodes(void* p, std::size_t bytes) noexcept {
  if (bytes < kHugeFrom)
    ::operator delete(p);
  else
    std::free(p);
}

}  // namespace varnel::json::detail
