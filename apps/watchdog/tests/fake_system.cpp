#include "tests/fake_system.h"

#include <algorithm>
#include <cmath>

namespace vantrel::watchdog::testing {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

class FakeChild final : public Child {
 public:
  FakeChild(FakeSystem& sys, std::uint32_t pid, double end, std::uint32_t code)
      : sys_(sys), pid_(pid), end_(end), code_(code) {}
  std::uint32_t pid() const override { return pid_; }
  WaitResult Wait() override {
    sys_.AdvanceTo(std::max(sys_.t, end_));
    return {true, code_, ""};
  }

 private:
  FakeSystem& sys_;
  std::uint32_t pid_;
  double end_;
  std::uint32_t code_;
};

}  // namespace

FakeSystem::FakeSystem() { files["C:\\Program\\Vantrel.exe"] = {"MZ", 0}; }

void FakeSystem::AdvanceTo(double to) {
  for (;;) {
    auto next = std::min_element(events_.begin(), events_.end(),
                                 [](const Event& a, const Event& b) { return a.at < b.at; });
    if (next == events_.end() || next->at > to) {
      break;
    }
    Event e = std::move(*next);
    events_.erase(next);
    t = std::max(t, e.at);
    if (t > stop_at) {
      throw SimulationOver{};
    }
    e.fn();
  }
  t = to;
  if (t > stop_at) {
    throw SimulationOver{};
  }
}

void FakeSystem::WaitForAnyExit(const std::vector<ProcInfo>& watched, double fallback_seconds) {
  // As the system does it: a process that cannot be opened (or none at all) leaves only the fallback.
  bool blind = watched.empty();
  for (const ProcInfo& w : watched) {
    const auto p = std::find_if(procs.begin(), procs.end(),
                                [&](const Proc& q) { return q.pid == w.pid && q.start <= t && t < q.end; });
    if (p == procs.end()) {
      return;  // gone already
    }
    blind = blind || !p->waitable;
  }
  const double deadline = blind ? t + fallback_seconds : kForever;
  // Step from event to event: a scripted event may end a watched process.
  for (;;) {
    double until = deadline;
    for (const Proc& p : procs) {
      const bool is_watched =
          std::any_of(watched.begin(), watched.end(), [&](const ProcInfo& w) { return w.pid == p.pid; });
      if (!is_watched || !p.waitable || p.start > t) {
        continue;
      }
      if (p.end <= t) {
        return;  // ended
      }
      until = std::min(until, p.end);
    }
    for (const Event& e : events_) {
      if (e.at > t) {
        until = std::min(until, e.at);
      }
    }
    AdvanceTo(until);
    if (t >= deadline) {
      return;
    }
  }
}

ProcessList FakeSystem::ListProcesses() {
  ++listings;
  if (listing_fails && listing_fails(t)) {
    return {};
  }
  ProcessList list{true, {}};
  for (const Proc& p : procs) {
    if (p.start <= t && t < p.end) {
      list.procs.push_back({p.pid, p.ppid, p.name, 0, std::nullopt});
    }
  }
  return list;
}

std::optional<std::uint32_t> FakeSystem::SessionOf(std::uint32_t pid) {
  for (const Proc& p : procs) {
    if (p.pid == pid && p.start <= t && t < p.end) {
      return p.session;
    }
  }
  return std::nullopt;
}

double FakeSystem::StartTime(std::uint32_t pid) {
  for (const Proc& p : procs) {
    if (p.pid == pid && p.start <= t && t < p.end) {
      return p.start_known ? Wall(p.start) : 0;
    }
  }
  return 0;
}

std::optional<std::uint32_t> FakeSystem::WindowOwner(const std::string& window_class) {
  if (window_class != "VantrelGuiApp:Vantrel") {
    return std::nullopt;
  }
  for (const Proc& p : procs) {
    if (p.holds_lock && p.start <= t && t < p.end) {
      return p.pid;
    }
  }
  return std::nullopt;
}

LaunchResult FakeSystem::Launch(const std::string& path, const std::string& output_log) {
  LaunchResult r;
  if (output_log_fails) {
    r.output_error = "open " + output_log + ": Access is denied.";
  } else {
    files[output_log];
  }
  if (failing_launches > 0) {
    --failing_launches;
    r.error = "start " + path + ": The system cannot find the file specified.";
    return r;
  }
  Plan plan;
  if (!plans.empty()) {
    plan = plans.front();
    plans.pop_front();
  }
  const std::uint32_t pid = next_pid_++;
  const std::string name = path.substr(path.find_last_of("\\/") + 1);
  procs.push_back({pid, name, t, t + plan.lifetime});
  if (plan.clean && plan.lifetime != kForever) {
    const double end = t + plan.lifetime;
    At(end, [this, end] { WriteMarker(marker, Wall(end)); });
  }
  launches.push_back(t);
  r.child = std::make_unique<FakeChild>(*this, pid, t + plan.lifetime, plan.exit_code);
  return r;
}

std::optional<std::string> FakeSystem::OwnExePath(std::string& error) {
  if (!own_exe) {
    error = "The specified module could not be found.";
  }
  return own_exe;
}

std::string FakeSystem::GetEnv(const std::string& name) {
  auto it = env.find(name);
  return it == env.end() ? "" : it->second;
}

LocalTime FakeSystem::ToLocal(double epoch) {
  const double local = epoch + offset_minutes * 60.0;
  const double whole = std::floor(local);
  const auto secs = static_cast<long long>(whole);
  long long days = secs / 86400, rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  LocalTime lt;
  CivilFromDays(days, lt.year, lt.month, lt.day);
  lt.hour = static_cast<int>(rem / 3600);
  lt.minute = static_cast<int>(rem / 60 % 60);
  lt.second = static_cast<int>(rem % 60);
  lt.millisecond = static_cast<int>(std::floor((local - whole) * 1000 + 1e-6)) % 1000;
  lt.offset_minutes = offset_minutes;
  return lt;
}

std::optional<double> FakeSystem::ModifiedTime(const std::string& path) {
  auto it = files.find(path);
  if (it == files.end()) {
    return std::nullopt;
  }
  return it->second.mtime;
}

std::optional<std::uint64_t> FakeSystem::FileSize(const std::string& path) {
  auto it = files.find(path);
  if (it == files.end()) {
    return std::nullopt;
  }
  return it->second.content.size();
}

bool FakeSystem::RenameReplace(const std::string& from, const std::string& to) {
  auto it = files.find(from);
  if (it == files.end()) {
    return false;
  }
  files[to] = std::move(it->second);
  files.erase(from);
  return true;
}

void FakeSystem::AppendText(const std::string& path, const std::string& text) {
  File& f = files[path];
  f.content += text;
  f.mtime = Now();
  if (path == log) {
    log_writes_.push_back({t, text});
  }
}

std::vector<FakeSystem::LogLine> FakeSystem::Lines() const {
  std::vector<LogLine> out;
  for (const auto& [at, text] : log_writes_) {
    std::string line = text;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
    }
    if (line.size() > 1 && line[0] == '[') {
      const std::size_t close = line.find("] ");
      if (close != std::string::npos) {
        line = line.substr(close + 2);
      }
    }
    out.push_back({at, line});
  }
  return out;
}

std::string FakeSystem::Text() const {
  std::string out;
  for (const LogLine& l : Lines()) {
    out += l.text + "\n";
  }
  return out;
}

}  // namespace vantrel::watchdog::testing
