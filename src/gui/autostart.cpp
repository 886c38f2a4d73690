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

}  // namespace vantrel::gui
