#include "watcher.h"

#include "text.h"

namespace vantrel::watchdog {

namespace {
constexpr char kMainProgram[] = "Vantrel.exe";
constexpr double kPollSeconds = 2.0;
}  // namespace

void WatcherLog(System& sys, const std::string& path, const std::string& text) { sys.AppendText(path, text); }

ProcessList ProcessLister::Once() {
  ProcessList list = sys_.ListProcesses();
  if (list.ok && failing_) {
    failing_ = false;
    WatcherLog(sys_, log_path_, Format("[%s] process listing works again\n", NowStamp(sys_).c_str()));
  } else if (!list.ok && !failing_) {
    failing_ = true;
    WatcherLog(sys_, log_path_, Format("[%s] process listing failed, retrying\n", NowStamp(sys_).c_str()));
  }
  return list;
}

ProcessList ProcessLister::Reliable() {
  // Short pauses first (a snapshot taken while processes come and go can fail once), then slower ones
  // so that a listing that stays broken does not keep the processor busy.
  for (int attempt = 0;; ++attempt) {
    ProcessList list = Once();
    if (list.ok) {
      return list;
    }
    sys_.Sleep(attempt < 5 ? 0.2 : kPollSeconds);
  }
}

std::vector<ProcInfo> Instances(System& sys, const ProcessList& list, const std::string& name,
                                std::optional<std::uint32_t> session) {
  std::vector<ProcInfo> out;
  for (const ProcInfo& p : list.procs) {
    if (!EqualsFold(p.name, name)) {
      continue;
    }
    ProcInfo found = p;
    if (!found.session) {
      found.session = sys.SessionOf(p.pid);
    }
    if (session && found.session && *found.session != *session) {
      continue;  // another user's logon
    }
    if (found.start_epoch <= 0) {
      found.start_epoch = sys.StartTime(p.pid);
    }
    out.push_back(std::move(found));
  }
  return out;
}

void LogSuspectSnapshot(System& sys, const std::string& log_path, const std::string& stamp) {
  const ProcessList list = sys.ListProcesses();
  // The table groups processes by name; names keep the order of their first process.
  std::vector<std::pair<std::string, std::vector<const ProcInfo*>>> table;
  for (const ProcInfo& p : list.procs) {
    auto it = table.begin();
    while (it != table.end() && it->first != p.name) {
      ++it;
    }
    if (it == table.end()) {
      table.push_back({p.name, {}});
      it = table.end() - 1;
    }
    it->second.push_back(&p);
  }
  std::string block = Format("[%s] 进程总数=%u\n", stamp.c_str(), static_cast<unsigned>(list.procs.size()));
  for (const auto& [name, procs] : table) {
    if (!IsSuspicious(name)) {
      continue;
    }
    for (const ProcInfo* p : procs) {
      block += Format("[%s]   SUSPECT %-40s pid=%u ppid=%u 启动=%s\n", stamp.c_str(), name.c_str(),
                      static_cast<unsigned>(p->pid), static_cast<unsigned>(p->ppid),
                      FormatClock(sys, p->start_epoch > 0 ? p->start_epoch : sys.StartTime(p->pid)).c_str());
    }
  }
  block += Format("[%s] === 快照结束 ===\n\n", stamp.c_str());
  // Line by line, as every line of the log is one append.
  std::size_t from = 0;
  while (from < block.size()) {
    const std::size_t end = block.find('\n', from);
    const std::size_t stop = end == std::string::npos ? block.size() : end + 1;
    WatcherLog(sys, log_path, block.substr(from, stop - from));
    from = stop;
  }
}

void RunWatcher(System& sys, const std::string& log_path, int max_polls) {
  WatcherLog(sys, log_path, Format("=== watchdog started %s ===\n", NowStamp(sys).c_str()));
  ProcessLister lister(sys, log_path);
  const auto session = sys.CurrentSession();
  bool present = false;
  for (int poll = 0; max_polls <= 0 || poll < max_polls; ++poll) {
    const ProcessList list = lister.Reliable();
    const auto found = Instances(sys, list, kMainProgram, session);
    const std::string stamp = NowStamp(sys);
    if (!found.empty() && !present) {
      std::string pids;
      for (const ProcInfo& p : found) {
        pids += Format("%u ", static_cast<unsigned>(p.pid));
      }
      WatcherLog(sys, log_path,
                 Format("[%s] %s 出现 (PID=[%s])\n", stamp.c_str(), kMainProgram, pids.c_str()));
    } else if (found.empty() && present) {
      WatcherLog(sys, log_path,
                 Format("[%s] *** %s 消失！立即抓取进程快照 ***\n", stamp.c_str(), kMainProgram));
      LogSuspectSnapshot(sys, log_path, stamp);
    }
    present = !found.empty();
    sys.Sleep(kPollSeconds);
  }
}

}  // namespace vantrel::watchdog
