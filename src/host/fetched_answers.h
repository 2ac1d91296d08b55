// Answers too large to reach a page as one script string: each waits under a one-shot name until
// the page that asked fetches it, once, from the application's own scheme, or until that page
// goes. Knows no platform; the window host serves the bytes. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::host {

// One page load of one window: calls carry it, and only it may fetch their answers.
struct PageRef {
  std::string window;
  std::uint64_t load = 0;
};

class FetchedAnswers {
 public:
  // The answers' addresses under the application's origin: this, then the one-shot name.
  static constexpr std::string_view kPath = "/__quenlow/answer/";

  // A page of `window` has replaced the one before it (or is its first): the earlier page's
  // answers are dropped. Answers the new page's load, unique in the process.
  std::uint64_t page_loaded(std::string_view window);
  // The window has closed: its answers are dropped and no more are held for it.
  void window_closed(std::string_view window);

  // Holds `message` for `page` and answers the path the page fetches it from; none, holding
  // nothing, when that page is no longer the window's.
  std::optional<std::string> hold(const PageRef& page, std::string message);
  // The message held under `path` for `page`, handed out once; none for any other page or path.
  std::optional<std::string> take(const PageRef& page, std::string_view path);
  // Bytes held now.
  std::size_t held_bytes() const;

 private:
  struct Held {
    PageRef page;
    std::string message;
  };
  void drop_locked(std::string_view window);

  mutable std::mutex mutex_;  // guards everything below
  std::uint64_t last_load_ = 0;
  std::map<std::string, std::uint64_t, std::less<>> current_load_;  // by window
  std::map<std::string, Held, std::less<>> held_;                   // by path
  std::size_t held_bytes_ = 0;
};

}  // namespace quenlow::host
