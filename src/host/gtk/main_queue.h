// Work handed to the GTK main loop from any thread, run there in the order it was posted.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

#include "host/host.h"

namespace quenlow::host::gtk {

class MainQueue {
 public:
  // Constructed on the thread that runs the GTK main loop.
  MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;
  ~MainQueue();

  // Queues `task` for the main loop. Any thread. After close() the task is dropped.
  void post(std::function<void()> task);

  // Runs `work` on the main loop and waits for its result; runs it at once on the main thread.
  // Throws what `work` throws, or HostError when the loop has ended before running it.
  template <class F>
  auto run_sync(F work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread()) return work();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    post([promise, work = std::move(work)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          work();
          promise->set_value();
        } else {
          promise->set_value(work());
        }
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    try {
      return future.get();
    } catch (const std::future_error&) {
      throw HostError("the window host has ended");
    }
  }

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // Drops every queued task and refuses later ones. Main thread, when the loop ends.
  void close();

 private:
  static int drain(void* self);

  std::thread::id main_thread_;
  std::mutex mutex_;  // guards tasks_, scheduled_ and closed_
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace quenlow::host::gtk
