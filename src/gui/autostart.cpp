#include "gui/autostart.h"

#include <algorithm>

#include "base/text.h"

namespace vantrel::gui {

bool StripOpenedAtLogin(std::vector<std::string>& args) {
  const auto it = std::remove(args.begin(), args.end(), kOpenedAtLoginArg);
  const bool found = it != args.end();
  args.erase(it, args.end());
  return found;
}

bool HasOpenedAtLoginMarker(std::string_view data) {
  return data.find(kOpenedAtLoginArg) != std::string_view::npos;
}

std::string LoginEntryData(std::string_view exe_path) {
  std::string s;
  s.reserve(exe_path.size() + kOpenedAtLoginArg.size() + 3);
  s += '"';
  s += exe_path;
  s += "\" ";
  s += kOpenedAtLoginArg;
  return s;
}

bool LoginEntryMatches(std::string_view data, std::string_view exe_path) {
  data = base::TrimSpace(data);
  if (data.size() < exe_path.size() + 2 || data.front() != '"' || data[exe_path.size() + 1] != '"') {
    return false;
  }
  if (!base::EqualFoldAscii(data.substr(1, exe_path.size()), exe_path)) {
    return false;
  }
  return base::TrimSpace(data.substr(exe_path.size() + 2)) == kOpenedAtLoginArg;
}

bool LoginItemEnabled(RunKey& key, const std::string& value_name, std::string_view exe_path) {
  auto v = key.Get(value_name);
  return v.ok() && v->has_value() && LoginEntryMatches(**v, exe_path);
}

base::Status SetLoginItem(RunKey& key, const std::string& value_name, std::string_view exe_path, bool on) {
  base::Status st = on ? key.Set(value_name, LoginEntryData(exe_path)) : key.Delete(value_name);
  if (!st.ok()) {
    return base::Error::Wrap("open at login", st.error());
  }
  return {};
}

base::Result<std::optional<std::string>> MemoryRunKey::Get(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  if (failure_) {
    return *failure_;
  }
  auto it = values_.find(name);
  if (it == values_.end()) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(it->second);
}

base::Status MemoryRunKey::Set(const std::string& name, const std::string& data) {
  std::lock_guard<std::mutex> lock(mu_);
  if (failure_) {
    return *failure_;
  }
  values_[name] = data;
  return {};
}

base::Status MemoryRunKey::Delete(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  if (failure_) {
    return *failure_;
  }
  values_.erase(name);
  return {};
}

std::map<std::string, std::string> MemoryRunKey::Values() const {
  std::lock_guard<std::mutex> lock(mu_);
  return values_;
}

void MemoryRunKey::SetFailure(std::optional<base::Error> error) {
  std::lock_guard<std::mutex> lock(mu_);
  failure_ = std::move(error);
}

}  // namespace vantrel::gui
