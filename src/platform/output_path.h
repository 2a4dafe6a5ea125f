#pragma once
// Resolving an output path into the target the writer writes (platform/output_file.h), without creating
// anything.

#include <expected>
#include <string>
#include <string_view>

#include "platform/output_file.h"

namespace varnel::files::output {

// Resolves `path` as an open for writing would: the kernel opens each folder on the way (links and
// /proc links included) and applies its link protections, and the final entry decides the target. A
// link in the final place is followed hop by hop from its own folder, to find the entry a new file is
// created at. `fallback_name` stands in a staging name for a file name that is not UTF-8.
// The errno of a failure: EISDIR for a directory, EAGAIN when the file system changed while it was
// looked at (the caller resolves again).
std::expected<Target, int> resolve(const std::string& path, std::string_view fallback_name);

// Whether `link` still stands where it was passed, with the same text.
bool unchanged(const LinkPassed& link);

}  // namespace varnel::files::output
