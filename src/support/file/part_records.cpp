#include "support/file/part_records.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "support/file/error_text.h"
#include "support/file/held_file.h"
#include "support/file/read_file.h"
#include "support/file/write_all.h"
#include "support/log/logger.h"

namespace quenlow::file {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecordSuffix = ".record";
constexpr std::size_t kLongestRecord = 16 * 1024;
constexpr int kAttempts = 16;

auto records_log() {
  return log::logger("quenlow::file");
}

std::string random_record_name() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(random()));
  return name + std::string(kRecordSuffix);
}

// The part the record open at `fd` names, empty when it names none.
fs::path recorded_part(int fd) {
  std::string text;
  if (read_up_to(fd, text, kLongestRecord) != 0 || !text.ends_with('\n')) return {};
  text.pop_back();
  fs::path part(text);
  return part.is_absolute() ? part : fs::path();
}

// Removes `part` when it is a regular file that no writer holds; true when it went.
bool remove_part(const fs::path& part) {
  std::optional<UniqueFd> held = take_unheld(part);
  struct stat st {};
  if (!held || ::fstat(held->get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::unlink(part.c_str()) == 0;
}

}  // namespace

PartRecord& PartRecord::operator=(PartRecord&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    fd_ = std::move(other.fd_);
  }
  return *this;
}

void PartRecord::remove() {
  if (path_.empty()) return;
  // Unlinked while still held, so a clean-up never finds it unheld under its name.
  ::unlink(path_.c_str());
  path_.clear();
  fd_.reset();
}

PartRecord PartRecords::record(const fs::path& part) const {
  if (folder_.empty()) return {};
  std::error_code error;
  const fs::path absolute = fs::absolute(part, error);
  if (!error) fs::create_directories(folder_, error);
  if (!error) fs::permissions(folder_, fs::perms::owner_all, error);
  int failure = error.value();
  for (int attempt = 0; !failure && attempt < kAttempts; ++attempt) {
    const fs::path path = folder_ / random_record_name();
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
      if (errno != EEXIST) failure = errno;
      continue;
    }
    // A clean-up that opened the new record before it was held takes it for a leftover (and
    // removes it): another name then.
    if (!try_hold(fd.get()) || !names_open(path, fd.get())) continue;
    failure = write_all(fd.get(), absolute.native() + "\n");
    if (!failure) return PartRecord(path, std::move(fd));
    ::unlink(path.c_str());
  }
  records_log()->warn("cannot record {} in {}: {}", part.native(), folder_.native(),
                      failure ? os_error_text(failure) : std::string("no free name"));
  return {};
}

std::size_t PartRecords::remove_unheld() const {
  if (folder_.empty()) return 0;
  std::size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const fs::path path = it->path();
    if (!path.filename().native().ends_with(kRecordSuffix)) continue;
    std::optional<UniqueFd> held = take_unheld(path);
    struct stat st {};
    if (!held || ::fstat(held->get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const fs::path part = recorded_part(held->get());
    if (!part.empty() && remove_part(part)) {
      ++removed;
      records_log()->info("removed {}, left by a program stopped while writing it", part.native());
    }
    ::unlink(path.c_str());
  }
  return removed;
}

}  // namespace quenlow::file
