// The queue of functions waiting to run on the GUI thread. Producers on any thread append; the GUI
// thread takes them one at a time in the order they were posted (first in, first out across all
// producers, as ordered by the queue's lock). Taking one at a time keeps the order even when a task
// opens a nested message loop (a modal dialog or menu) that drains the queue from inside the task.
// After Close nothing more is accepted and what was left is destroyed unrun.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vantrel::gui {

class MainLoopQueue {
 public:
  using Task = std::function<void()>;

  // Appends `task`; false (and `task` destroyed) when the queue is closed.
  bool Push(Task task);
  // Takes the oldest task, or an empty function when there is none (or the queue is closed).
  Task Pop();
  // Refuses further pushes and destroys the waiting tasks (outside the lock, so their destructors
  // may post or wake waiters).
  void Close();
  bool closed() const;
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::deque<Task> tasks_;
  bool closed_ = false;
};

}  // namespace vantrel::gui
