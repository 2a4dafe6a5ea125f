#pragma once
// Staging files: a staged output's bytes before they have their final name, and the one call that
// publishes them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/output_file.h"
#include "platform/output_steps.h"

namespace varnel::files::output {

// Why a publish failed, and whether the new file stands at the entry all the same: an exchange whose
// exchange back failed leaves it there, and the file that came out under the staging name.
struct PublishFailure {
  detail::Failure failure;
  bool in_place = false;
};
// A publish: done, none where the entry holds another file than the one it may replace, or its failure.
using Published = std::expected<std::optional<detail::Done>, PublishFailure>;

// A file in the folder of the entry it will be published at. Unnamed (O_TMPFILE) where the folder's file
// system has it and /proc can name it later; else created exclusively under a staging name no other file
// has. It takes a staging name too, when it replaces a file: an exchange works on names only.
// Its staging name holds, by its own calls, its own file or (once exchanged) the file it replaced; when it
// goes, it removes that name while the name still holds that file, and nothing else. A kill leaves that
// name as it is: a named staging file empty, partial or complete, an unnamed one complete (between the
// staging name it takes and the exchange), or the file replaced (between the exchange and its removal).
class StagingFile {
 public:
  // A staging file for an entry of `folder`, its name made of `base`; nothing is created yet.
  static detail::Result<StagingFile> in_folder(int folder, std::string_view base);

  // The name's state moves along: only one object removes the name.
  StagingFile(StagingFile&& other) noexcept
      : folder_(std::move(other.folder_)),
        base_(std::move(other.base_)),
        name_(std::move(other.name_)),
        fd_(std::move(other.fd_)),
        own_(other.own_),
        at_name_(std::exchange(other.at_name_, std::nullopt)),
        spent_(other.spent_) {}
  StagingFile& operator=(StagingFile&&) = delete;
  ~StagingFile();

  // Creates the file with the permissions `mode`, from which nobody but this process can open it.
  detail::Result<> create(mode_t mode);

  int fd() const noexcept { return fd_.get(); }
  // Its staging name: where it stands, or where it would be named.
  const std::string& name() const noexcept { return name_; }
  // Whether its staging name holds a file by this writer's own call.
  bool named() const noexcept { return at_name_.has_value(); }
  // Whether it can still be published: not yet, and not lost to another writer's file at its name.
  bool publishable() const noexcept { return !spent_; }

  // Gives an unnamed staging file its staging name, which an exchange needs; a named one has it.
  detail::Result<> take_name();
  // Publishes it at `entry_name`, which must be free: none when the name was taken meanwhile.
  Published publish_new(const std::string& entry_name);
  // Publishes it at `entry_name` in place of the file `replaced`, only while the entry still holds that
  // file. None when the entry holds anything else, by the check or (put there since) by the exchange;
  // that file goes back to the entry, or, should that fail, stays under the staging name while the new
  // file stands at the entry (a failure `in_place`).
  Published publish_over(const std::string& entry_name, const FileId& replaced);
  // Once it is published: removes what its staging name still holds by this writer's call (the file
  // replaced, or a second name of the published file).
  detail::Result<> remove_name();

 private:
  StagingFile(Descriptor folder, std::string base) : folder_(std::move(folder)), base_(std::move(base)) {}
  detail::Result<> draw_name();
  // The one place the staging name's state changes: what it holds by this writer's own call, if anything.
  void name_holds(std::optional<FileId> file) noexcept { at_name_ = file; }

  Descriptor folder_;
  std::string base_;
  std::string name_;
  Descriptor fd_{-1};
  FileId own_;                     // the staging file itself, once created
  std::optional<FileId> at_name_;  // what name_ holds by this writer's call
  bool spent_ = false;             // published, or replaced by another writer
};

}  // namespace varnel::files::output
