// Pointer-busy cost under Windows (and Wine): how much CPU a program spends while the pointer moves
// continuously. One executable, four roles:
//   pointer_busy idle S       a bare message loop for S seconds
//   pointer_busy onehook S    one WH_MOUSE_LL hook that compares each point with a corner, the way small
//                             hot-corner programs do
//   pointer_busy vantrel S    the default rules' five pointer triggers and a rule engine, as the runtime
//                             starts them
//   pointer_busy drive S R    moves the pointer R times a second for S seconds with SendInput
// Each watching role prints its own CPU time (user + kernel) at the end.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "action/action.h"
#include "base/log.h"
#include "config/config.h"
#include "platform/tests/send_input.h"
#include "rule/engine.h"
#include "rule/snapshot.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace {

using namespace vantrel;

double CpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& f) {
    return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
           1e4;
  };
  return ms(kernel) + ms(user);
}

// Runs the thread's message loop until `seconds` have passed.
void Pump(int seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) {
      return;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    }
  }
}

std::atomic<long> g_calls{0};
std::atomic<long> g_hits{0};
int g_height = 0;

LRESULT CALLBACK OneHook(int code, WPARAM message, LPARAM record) {
  if (code >= 0 && message == WM_MOUSEMOVE) {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(record);
    if (info->pt.x <= 32 && info->pt.y >= g_height - 33) {
      g_hits.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return CallNextHookEx(nullptr, code, message, record);
}

class NoAction : public action::Action {
 public:
  explicit NoAction(std::string type) : type_(std::move(type)) {}
  base::Status Execute(const base::Context&, const config::Params&) override { return {}; }
  base::Status Validate(const config::Params&) const override { return {}; }

 private:
  std::string type_;
};

int RunVantrel(int seconds) {
  platform::DisplayChanges displays;
  const trigger::Registry kinds(trigger::BuiltinKinds({base::Logger::Default(), &displays}));
  rule::EngineOptions options;
  options.new_action = [](const std::string& type) -> base::Result<std::shared_ptr<action::Action>> {
    return std::shared_ptr<action::Action>(std::make_shared<NoAction>(type));
  };
  rule::Engine engine(base::Logger::Default(), options);
  auto snap =
      rule::BuildSnapshot(std::make_shared<config::Config>(config::Default()), kinds, options.new_action);
  engine.SetSnapshot(snap);
  std::vector<std::unique_ptr<trigger::Trigger>> triggers;
  std::set<std::string> keys;
  for (const config::Rule* r : snap->rules) {
    if (!r->enabled || !keys.insert(rule::TriggerKey(r->trigger.type, r->trigger.params)).second) {
      continue;
    }
    auto t = kinds.New(r->trigger.type, r->trigger.params);
    if (!t.ok() ||
        !(*t)->Start(base::Context::Background(), [&](const trigger::Event& ev) { engine.HandleEvent(ev); })
             .ok()) {
      std::fprintf(stderr, "cannot start %s\n", r->trigger.type.c_str());
      return 1;
    }
    triggers.push_back(std::move(*t));
  }
  const double before = CpuMs();
  Sleep(static_cast<DWORD>(seconds) * 1000);
  const double after = CpuMs();
  for (auto& t : triggers) {
    (void)t->Stop();
  }
  engine.Wait();
  std::printf("mode=vantrel triggers=%zu cpu_ms=%.1f\n", triggers.size(), after - before);
  return 0;
}

int Drive(int seconds, int rate) {
  const int n = seconds * rate;
  const DWORD gap = static_cast<DWORD>(1000 / rate);
  for (int i = 0; i < n; ++i) {
    platform::test_input::SendMoveBy((i / 50) % 2 == 0 ? 3 : -3, 0);  // to and fro across the screen's middle
    Sleep(gap);
  }
  std::printf("mode=drive moves=%d\n", n);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pointer_busy idle|onehook|vantrel SECONDS | drive SECONDS RATE\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int seconds = std::atoi(argv[2]);
  if (mode == "drive") {
    return Drive(seconds, argc > 3 ? std::atoi(argv[3]) : 100);
  }
  if (mode == "vantrel") {
    return RunVantrel(seconds);
  }
  g_height = GetSystemMetrics(SM_CYSCREEN);
  HHOOK hook = nullptr;
  if (mode == "onehook") {
    hook = SetWindowsHookExW(WH_MOUSE_LL, &OneHook, nullptr, 0);
    if (hook == nullptr) {
      std::fprintf(stderr, "SetWindowsHookExW failed: %lu\n", GetLastError());
      return 1;
    }
  }
  const double before = CpuMs();
  Pump(seconds);
  const double after = CpuMs();
  if (hook != nullptr) {
    UnhookWindowsHookEx(hook);
  }
  std::printf("mode=%s hook_calls=%ld cpu_ms=%.1f\n", mode.c_str(), g_calls.load(), after - before);
  return 0;
}
