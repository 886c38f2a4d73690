#include "base/task.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

namespace vantrel::base {
namespace {

std::mutex g_handler_mu;

void DefaultHandler(std::string_view tag, std::string_view value, std::string_view) {
  std::fprintf(stderr, "panic in %.*s: %.*s\n", static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(value.size()), value.data());
}

PanicHandler& Handler() {
  static PanicHandler* h = new PanicHandler(DefaultHandler);
  return *h;
}

void Report(std::string_view tag, std::string_view value) {
  const std::string stack = CaptureStack();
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

std::string CaptureStack(std::size_t) { return {}; }

bool RunGuarded(std::string_view tag, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    Report(tag, e.what());
  } catch (...) {
    Report(tag, "unknown exception");
  }
  return false;
}

void Go(std::string tag, std::function<void()> body) {
  std::thread([tag = std::move(tag), body = std::move(body)] { RunGuarded(tag, body); }).detach();
}

GuardedThread::GuardedThread(std::string tag, std::function<void()> body)
    : t_([tag = std::move(tag), body = std::move(body)] { RunGuarded(tag, body); }) {}

}  // namespace vantrel::base
