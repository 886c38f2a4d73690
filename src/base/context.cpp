/*
 * Keeps a tree of shared nodes in which cancellation runs down to children, while lookups of
 * values and of the done state climb towards the root. A cancellable node uses its own lock, done
 * flag, children and callbacks; a value-only node defers to its nearest cancellable ancestor.
 * Nodes hold their parent strongly and their children weakly, so an ancestor outlives what hangs
 * below it. Expiry is noticed by a timer or by a query such as Done, whichever comes first, and
 * both end in Cancel, which takes effect once per node.
 */
#include "base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "base/timer.h"

namespace vantrel::base {

struct Context::State : std::enable_shared_from_this<Context::State> {
  std::shared_ptr<State> parent;
  std::uint64_t id_in_parent = 0;
  std::optional<Deadline> deadline;
  const void* key = nullptr;
  std::any value;
  bool cancellable = false;  // false for value-only nodes, which share their parent's cancellation

  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::optional<Error> err;
  // Shared by `children` and `on_done`. Starting at 1 leaves 0 free to mean "not linked" in
  // id_in_parent and "nothing to remove" in OnDone.
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::weak_ptr<State>> children;
  std::map<std::uint64_t, std::function<void()>> on_done;
  Timer timer;

  // The node whose cancellation this one shares.
  State* Cancellable() {
    State* s = this;
    while (s != nullptr && !s->cancellable) {
      s = s->parent.get();
    }
    return s;
  }

  // Collects the work under the lock and does it after unlocking: callbacks may call back into
  // this context, and each child locks this node's mutex when it unlinks itself.
  void Cancel(const Error& why) {
    std::vector<std::shared_ptr<State>> kids;
    std::vector<std::function<void()>> callbacks;
    Timer deadline_timer;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (done) {
        return;
      }
      done = true;
      deadline_timer = timer;
      err = why;
      for (auto& [id, w] : children) {
        if (auto k = w.lock()) {
          // The strong reference keeps the child alive until its own Cancel has returned.
          kids.push_back(std::move(k));
        }
      }
      children.clear();
      for (auto& [id, fn] : on_done) {
        callbacks.push_back(std::move(fn));
      }
      on_done.clear();
    }
    cv.notify_all();
    deadline_timer.Stop();
    // Children go first, so this node's callbacks find them already done.
    for (auto& k : kids) {
      k->Cancel(why);
    }
    for (auto& fn : callbacks) {
      fn();
    }
    // A node cancelled while attaching still has id 0, which matches no entry, so the erase does
    // nothing.
    if (State* p = parent ? parent->Cancellable() : nullptr) {
      std::lock_guard<std::mutex> lock(p->mu);
      p->children.erase(id_in_parent);
    }
  }

  // Marks an expired deadline as done; called lazily so that no caller depends on the timer's latency.
  void CheckDeadline() {
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      bool is_done;
      {
        std::lock_guard<std::mutex> lock(mu);
        is_done = done;
      }
      if (!is_done) {
        // The lock is released by now because Cancel takes it again. If another thread cancels in
        // between, Cancel sees `done` and the first cause stays.
        Cancel(Error(kDeadlineExceeded.name, &kDeadlineExceeded));
      }
    }
  }
};

namespace {

std::shared_ptr<Context::State> NewCancellable(const std::shared_ptr<Context::State>& parent) {
  auto s = std::make_shared<Context::State>();
  s->parent = parent;
  s->cancellable = true;
  return s;
}

// Links a new cancellable node under the nearest cancellable ancestor, or cancels it at once when that
// ancestor is already done.
void Attach(const std::shared_ptr<Context::State>& s) {
  Context::State* p = s->parent ? s->parent->Cancellable() : nullptr;
  if (p == nullptr) {
    return;
  }
  // Without this, a parent past its deadline whose timer has not fired yet would accept the child
  // as live.
  p->CheckDeadline();
  std::optional<Error> parent_err;
  {
    std::lock_guard<std::mutex> lock(p->mu);
    if (p->done) {
      // Only copied here: Cancel locks the parent's mutex to unlink, so calling it inside this
      // block would deadlock.
      parent_err = p->err;
    } else {
      s->id_in_parent = p->next_id++;
      p->children[s->id_in_parent] = s;
    }
  }
  if (parent_err) {
    s->Cancel(*parent_err);
  }
}

}  // namespace

Context Context::Background() {
  static const std::shared_ptr<State> root = [] {
    auto s = std::make_shared<State>();
    // Makes Cancellable() find a node in every chain, which is why the queries below use its
    // result without a null check.
    s->cancellable = true;
    return s;
  }();
  return Context(root);
}

std::pair<Context, Context::CancelFunc> Context::WithCancel(const Context& parent) {
  auto s = NewCancellable(parent.s_);
  if (State* p = parent.s_->Cancellable(); p != nullptr && p->deadline) {
    // Copied down so that deadline() and WaitFor need to look at one node only. No timer is
    // started for it; the ancestor's cancellation arrives through the tree.
    s->deadline = p->deadline;
  }
  Attach(s);
  // The returned function holds the node weakly: keeping it does not keep the context alive, and
  // calling it after the node is gone does nothing.
  std::weak_ptr<State> w = s;
  return {Context(s), [w] {
            if (auto st = w.lock()) {
              st->Cancel(Error(kCanceled.name, &kCanceled));
            }
          }};
}

std::pair<Context, Context::CancelFunc> Context::WithDeadline(const Context& parent, Deadline deadline) {
  auto s = NewCancellable(parent.s_);
  const State* p = parent.s_->Cancellable();
  // With a parent expiring in 2 s, asking for 5 s gives 2 s and asking for 1 s gives 1 s.
  s->deadline = (p != nullptr && p->deadline && *p->deadline < deadline) ? *p->deadline : deadline;
  Attach(s);
  std::weak_ptr<State> w = s;
  const auto wait = *s->deadline - std::chrono::steady_clock::now();
  if (wait <= Duration::zero()) {
    s->Cancel(Error(kDeadlineExceeded.name, &kDeadlineExceeded));
  } else {
    Timer t = TimerService::Shared().After(
        wait,
        [w] {
          if (auto st = w.lock()) {
            st->Cancel(Error(kDeadlineExceeded.name, &kDeadlineExceeded));
          }
        },
        "context deadline");
    // The timer is already running and may be cancelling the node on another thread; Cancel reads
    // `timer` under this same lock.
    std::lock_guard<std::mutex> lock(s->mu);
    s->timer = std::move(t);
  }
  return {Context(s), [w] {
            if (auto st = w.lock()) {
              st->Cancel(Error(kCanceled.name, &kCanceled));
            }
          }};
}

std::pair<Context, Context::CancelFunc> Context::WithTimeout(const Context& parent, Duration timeout) {
  return WithDeadline(parent, std::chrono::steady_clock::now() + timeout);
}

// The node is not attached: it stays non-cancellable, so cancellation queries pass through it to
// the ancestor.
Context Context::WithValue(const Context& parent, const void* key, std::any value) {
  auto s = std::make_shared<State>();
  s->parent = parent.s_;
  s->key = key;
  s->value = std::move(value);
  return Context(s);
}

bool Context::Done() const {
  State* c = s_->Cancellable();
  c->CheckDeadline();
  std::lock_guard<std::mutex> lock(c->mu);
  return c->done;
}

std::optional<Error> Context::Err() const {
  State* c = s_->Cancellable();
  c->CheckDeadline();
  std::lock_guard<std::mutex> lock(c->mu);
  return c->err;
}

void Context::Wait() const {
  while (!WaitFor(std::chrono::hours(24))) {
  }
}

bool Context::WaitFor(Duration d) const {
  State* c = s_->Cancellable();
  auto until = std::chrono::steady_clock::now() + d;
  // Wakes at the deadline without relying on the timer. With d = 10 s and 3 s left, the wait ends
  // after 3 s and CheckDeadline below marks the node done.
  if (c->deadline && *c->deadline < until) {
    until = *c->deadline;
  }
  {
    std::unique_lock<std::mutex> lock(c->mu);
    if (c->cv.wait_until(lock, until, [&] { return c->done; })) {
      return true;
    }
  }
  c->CheckDeadline();
  std::lock_guard<std::mutex> lock(c->mu);
  return c->done;
}

std::optional<Context::Deadline> Context::deadline() const { return s_->Cancellable()->deadline; }

const std::any* Context::Value(const void* key) const {
  for (const State* s = s_.get(); s != nullptr; s = s->parent.get()) {
    // The nearest node wins, so a child can shadow an ancestor's value. Nodes without a value have
    // a null key, which the second test keeps from matching a null argument.
    if (s->key == key && s->key != nullptr) {
      return &s->value;
    }
  }
  return nullptr;
}

std::uint64_t Context::OnDone(std::function<void()> fn) const {
  State* c = s_->Cancellable();
  c->CheckDeadline();
  {
    std::lock_guard<std::mutex> lock(c->mu);
    // Tested under the lock in which Cancel sets `done` and drains the map, so `fn` is either
    // stored in time to be drained or run below, never both and never neither.
    if (!c->done) {
      const std::uint64_t id = c->next_id++;
      c->on_done[id] = std::move(fn);
      return id;
    }
  }
  fn();
  return 0;
}

void Context::RemoveOnDone(std::uint64_t id) const {
  if (id == 0) {
    return;
  }
  State* c = s_->Cancellable();
  std::lock_guard<std::mutex> lock(c->mu);
  // Does not wait for callbacks: one that Cancel has already taken out of the map may still run
  // after this returns.
  c->on_done.erase(id);
}

}  // namespace vantrel::base
