// A record of each temporary file ("part") being written anywhere (an archive beside its
// output, an entry beside its target), kept in a folder of records for as long as it is
// written: the record names the part by its absolute path and its writer holds the record
// locked (flock). A record nobody holds belongs to a program that was killed, so the part it
// names is a leftover, in whichever folder it lies. Blocking; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <utility>

#include "support/file/unique_fd.h"

namespace quenlow::file {

// One part's record, held while the part is written and removed when dropped (the part has
// been renamed into place or removed by then). Move-only.
class PartRecord {
 public:
  PartRecord() = default;  // no record
  // The record at `path`, locked through `fd`.
  PartRecord(std::filesystem::path path, UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}
  PartRecord(PartRecord&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  PartRecord& operator=(PartRecord&& other) noexcept;
  PartRecord(const PartRecord&) = delete;
  PartRecord& operator=(const PartRecord&) = delete;
  ~PartRecord() { remove(); }

  // The record's own path; empty when there is none.
  const std::filesystem::path& path() const { return path_; }

 private:
  void remove();

  std::filesystem::path path_;
  UniqueFd fd_;  // holds the lock
};

// Where the records are kept, and the clean-up of those nobody holds.
class PartRecords {
 public:
  // Records nothing.
  PartRecords() = default;
  // Records in `folder`, which the first record makes (owner-only).
  explicit PartRecords(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Records `part` (made absolute) before it is created; the record lasts as long as the
  // answer. When none can be made (a full disk, a folder that cannot be written) the part is
  // written all the same, with a WARN line: only a kill then leaves it behind.
  PartRecord record(const std::filesystem::path& part) const;

  // Removes what killed programs left: the part each record names that no writer holds (a
  // regular file, never reached through a link at its place), then the record; each part
  // removed gets an INFO line. A record a running writer holds stays, and so does its part.
  // Never fails; answers the number of parts removed.
  std::size_t remove_unheld() const;

 private:
  std::filesystem::path folder_;  // empty: records nothing
};

}  // namespace quenlow::file
