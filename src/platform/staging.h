#pragma once
// Staging files: a staged output's bytes before they have their final name, and the one call that
// publishes them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/output_file.h"
#include "platform/output_steps.h"

namespace varnel::files::output {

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
        at_name_(std::exchange(other.at_name_, std::nullopt)) {}
  StagingFile& operator=(StagingFile&&) = delete;
  ~StagingFile();

  // Creates the file with the permissions `mode`, from which nobody but this process can open it.
  detail::Result<> create(mode_t mode);

  int fd() const noexcept { return fd_.get(); }
  // Its staging name: where it stands, or where it would be named (in messages either way).
  const std::string& name() const noexcept { return name_; }

  // Publishes it at `entry_name`, which must be free: none when the name was taken meanwhile.
  detail::Settled<detail::Done> publish_new(const std::string& entry_name);
  // Whether a file found in place of the one checked (come out of the exchange, or at the entry where
  // the file system cannot exchange) may be replaced all the same: the caller looks at it where it stands.
  using MayReplaceInstead = std::function<bool(const Entry& staging_entry)>;
  // Publishes it at `entry_name` in place of the file `replaced`, or of another file there by now that
  // `instead` accepts: none when the entry holds anything else (which then stays there, as it was).
  detail::Settled<detail::Done> publish_over(const std::string& entry_name, const FileId& replaced,
                                             const MayReplaceInstead& instead);
  // Removes the file replaced from the staging name, once the publish is done.
  detail::Result<> remove_replaced();

 private:
  StagingFile(Descriptor folder, std::string base) : folder_(std::move(folder)), base_(std::move(base)) {}
  detail::Result<> draw_name();
  detail::Result<> give_staging_name();
  bool accepts(const MayReplaceInstead& instead, const std::string& name, const FileId& id) const;
  detail::Settled<detail::Done> rename_if_unchanged(const std::string& entry_name, const FileId& replaced,
                                                    const MayReplaceInstead& instead);
  // The one place the staging name's state changes: what it holds by this writer's own call, if anything.
  void name_holds(std::optional<FileId> file) noexcept { at_name_ = file; }

  Descriptor folder_;
  std::string base_;
  std::string name_;
  Descriptor fd_{-1};
  FileId own_;                     // the staging file itself, once created
  std::optional<FileId> at_name_;  // what name_ holds by this writer's call
};

}  // namespace varnel::files::output
