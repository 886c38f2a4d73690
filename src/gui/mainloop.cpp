/*
 * A deque and a closed flag behind one mutex; tasks are moved in and out under the lock, and the
 * caller runs them after it is released.
 */
#include "gui/mainloop.h"

#include <utility>

namespace vantrel::gui {

bool MainLoopQueue::Push(Task task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!closed_) {
      tasks_.push_back(std::move(task));
      return true;
    }
  }
  return false;  // `task` is destroyed here, outside the lock
}

MainLoopQueue::Task MainLoopQueue::Pop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || tasks_.empty()) {
    return {};
  }
  Task t = std::move(tasks_.front());
  tasks_.pop_front();
  return t;
}

void MainLoopQueue::Close() {
  // Declared before the locked block, so the swapped-out tasks are destroyed after the mutex is
  // released; a destructor calling Push under the lock would deadlock.
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

bool MainLoopQueue::closed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

std::size_t MainLoopQueue::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return tasks_.size();
}

}  // namespace vantrel::gui
