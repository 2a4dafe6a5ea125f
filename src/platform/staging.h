#pragma once
// Staging files: a staged output's bytes before they have their final name.

#include <expected>
#include <string>
#include <string_view>

#include "platform/output_file.h"

namespace varnel::files::output {

enum class Published { Done, EntryChanged };

// A file in the folder of the entry it will be published at. Unnamed (O_TMPFILE) where the folder's file
// system has it and /proc can name it later, so that nothing of it remains after a failure or a kill;
// else created exclusively under a staging name no other file has, and removed again unless published.
// It removes only a name its own call made, and only while that name still holds it.
class StagingFile {
 public:
  // Why no staging file could be made: the errno, and the staging name the failure concerns.
  struct Failure {
    std::string name;
    int errnum;
  };

  // Creates one for `entry`, its name made of `base`. The entry (its folder) outlives it.
  static std::expected<StagingFile, Failure> create(const Entry& entry, std::string_view base);

  StagingFile(StagingFile&&) noexcept = default;
  StagingFile& operator=(StagingFile&&) = delete;
  ~StagingFile();

  int fd() const noexcept { return fd_.get(); }
  // Its staging name: where it stands, or where it would be named (in messages either way).
  const std::string& name() const noexcept { return name_; }

  // Publishes it at the entry's name, which must be free: EntryChanged when the name was taken meanwhile.
  std::expected<Published, int> publish_new();
  // Publishes it over the file `replaced`: EntryChanged when the entry holds anything else by now.
  std::expected<Published, int> publish_over(const FileId& replaced);

 private:
  StagingFile(const Entry& entry, std::string_view base) : entry_(&entry), base_(base) {}
  int draw_name();
  int give_staging_name();

  const Entry* entry_;
  std::string base_;
  std::string name_;
  Descriptor fd_{-1};
  bool named_ = false;  // name_ holds the file, made by this writer
};

}  // namespace varnel::files::output
