#include "base/task.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#ifdef __GNUC__
#include <cxxabi.h>
#endif

#include "base/throw_site.h"

namespace vantrel::base {
namespace {

std::mutex g_handler_mu;
std::atomic<TaskStartHook> g_start_hook{nullptr};

void DefaultHandler(std::string_view tag, std::string_view value, std::string_view) {
  std::fprintf(stderr, "panic in %.*s: %.*s\n", static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(value.size()), value.data());
}

PanicHandler& Handler() {
  static PanicHandler* h = new PanicHandler(DefaultHandler);
  return *h;
}

std::string DescribeUnknown() {
#ifdef __GNUC__
  if (const std::type_info* type = abi::__cxa_current_exception_type(); type != nullptr) {
    int status = -1;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return std::string("exception of type ") + (status == 0 && name ? name.get() : type->name());
  }
#endif
  return "unknown exception";
}

// The one ladder of catch clauses: the text of the exception being handled and, where the catch can
// learn it, the thrown object's address.
std::string Describe(const void** object) {
  *object = nullptr;
  try {
    throw;
  } catch (const std::exception& e) {
    *object = dynamic_cast<const void*>(&e);
    return e.what();
  } catch (const std::string& s) {
    *object = &s;
    return s;
  } catch (const char* s) {
    return s != nullptr ? s : "(null)";
  } catch (...) {
    return DescribeUnknown();
  }
}

void Report(std::string_view tag, std::string_view value, const std::string& stack) {
  PanicHandler h;
  {
    std::lock_guard<std::mutex> lock(g_handler_mu);
    h = Handler();
  }
  h(tag, value, stack);
}

}  // namespace

void SetPanicHandler(PanicHandler handler) {
  std::lock_guard<std::mutex> lock(g_handler_mu);
  Handler() = handler ? std::move(handler) : PanicHandler(DefaultHandler);
}

std::string CurrentExceptionText() {
  const void* object = nullptr;
  return Describe(&object);
}

CaughtException CatchCurrent(std::size_t max_stack_bytes) {
  // Copied before the ladder: on Windows its rethrow is a throw too and replaces the thread's record.
  const auto site = std::make_unique<ThrowSite>(LastThrowSite());
  const void* object = nullptr;
  CaughtException out;
  out.value = Describe(&object);
  out.stack = site->Matches(object) ? FormatFrames(site->frames, site->count, max_stack_bytes)
                                    : CaptureStack(max_stack_bytes);
  return out;
}

void SetTaskStartHook(TaskStartHook hook) { g_start_hook.store(hook); }

void RunTaskStartHook() {
  if (const TaskStartHook hook = g_start_hook.load(); hook != nullptr) {
    hook();
  }
}

bool RunGuarded(std::string_view tag, const std::function<void()>& body) {
  WatchThrows();
  RunTaskStartHook();
  try {
    body();
    return true;
  } catch (...) {
    const CaughtException caught = CatchCurrent();
    Report(tag, caught.value, caught.stack);
  }
  return false;
}

void Go(std::string tag, std::function<void()> body) {
  std::thread([tag = std::move(tag), body = std::move(body)] { RunGuarded(tag, body); }).detach();
}

GuardedThread::GuardedThread(std::string tag, std::function<void()> body)
    : t_([tag = std::move(tag), body = std::move(body)] { RunGuarded(tag, body); }) {}

}  // namespace vantrel::base
