#pragma once
// Resolving an output path into the target the writer writes (platform/output_file.h), without creating
// anything or opening anything for writing.

#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "platform/output_steps.h"

namespace varnel::files::output {

// Resolves `path` as an open for writing would: the kernel opens each folder on the way (links and
// /proc links included) and applies its link protections, and the final entry, held without following
// it, decides the target by its type. A link in the final place is followed hop by hop from its own
// folder, to find the entry a new file is created at, and the hops must reach what the kernel reached.
// `fallback_name` stands in a staging name for a file name that is not UTF-8.
// None when the file system changed while it was looked at (the caller resolves again). Failures: EISDIR
// for a directory, and for any name ending in a slash, as an open that creates it fails; ENOENT for a
// descriptor of this process that it was not given.
detail::Settled<Target> resolve(const std::string& path, std::string_view fallback_name);

// Whether `link` still stands where it was passed, with the same text.
bool unchanged(const LinkPassed& link);

}  // namespace varnel::files::output
