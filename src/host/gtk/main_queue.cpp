#include "host/gtk/main_queue.h"

#include <glib.h>

namespace quenlow::host::gtk {

MainQueue::MainQueue() : main_thread_(std::this_thread::get_id()) {}

MainQueue::~MainQueue() {
  close();
}

void MainQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  tasks_.push_back(std::move(task));
  if (scheduled_) return;
  scheduled_ = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue->mutex_);
    batch.swap(queue->tasks_);
    queue->scheduled_ = false;
    if (queue->closed_) return G_SOURCE_REMOVE;
  }
  for (auto& task : batch) {
    try {
      task();
    } catch (const std::exception&) {
      // A task answers its own failures; nothing may leave the main loop.
    }
  }
  return G_SOURCE_REMOVE;
}

void MainQueue::close() {
  // Destroyed after the lock is released: a dropped task may own a resolver that posts.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

}  // namespace quenlow::host::gtk
