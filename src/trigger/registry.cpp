#include "trigger/registry.h"

#include <utility>

#include "base/factory_registry.h"
#include "base/text.h"
#include "trigger/params.h"

namespace vantrel::trigger {
namespace {

base::FactoryRegistry<Factory>& TheRegistry() {
  static auto* r = new base::FactoryRegistry<Factory>("trigger");  // lives until the process ends
  return *r;
}

base::PackageLogger& ThePackageLogger() {
  static base::PackageLogger* p = new base::PackageLogger();
  return *p;
}

ParamSchema Param(std::string name, std::string label, std::string type, bool required,
                  config::ParamValue def, std::string help) {
  ParamSchema p;
  p.Name = std::move(name);
  p.Label = std::move(label);
  p.Type = std::move(type);
  p.Required = required;
  p.Default = std::move(def);
  p.Help = std::move(help);
  return p;
}

ParamSchema Select(std::string name, std::string label, bool required, std::string def,
                   std::vector<std::string> options, std::vector<std::string> labels, std::string help) {
  ParamSchema p =
      Param(std::move(name), std::move(label), "select", required, std::move(def), std::move(help));
  p.Options = std::move(options);
  p.Labels = std::move(labels);
  return p;
}

ParamSchema Threshold(std::string help) {
  return Param("threshold_px", "触发阈值(像素)", "int", false, kDefaultThresholdPx, std::move(help));
}

}  // namespace

void Register(const std::string& id, Factory factory) { TheRegistry().Register(id, std::move(factory)); }

base::Result<std::unique_ptr<Trigger>> New(const std::string& id, const config::Params& params) {
  const Factory factory = TheRegistry().Lookup(id);
  if (!factory) {
    return base::Error(base::Format("unknown trigger type %q", {id}), &kUnknownTriggerType);
  }
  return factory(params);
}

bool Known(const std::string& id) { return static_cast<bool>(TheRegistry().Lookup(id)); }

std::vector<std::string> IDs() { return {"mouse_corner", "mouse_edge_wheel", "hotkey"}; }

std::string DisplayName(const std::string& id) {
  if (id == "hotkey") {
    return "全局快捷键";
  }
  if (id == "mouse_corner") {
    return "鼠标进入屏幕角落";
  }
  if (id == "mouse_edge_wheel") {
    return "屏幕边缘滚轮";
  }
  return id;
}

std::vector<ParamSchema> Schema(const std::string& id) {
  if (id == "hotkey") {
    return {Param("hotkey", "快捷键", "string", true, "ctrl+alt+d",
                  "格式：修饰键(ctrl/alt/shift/win)+单个字母或数字，例如 ctrl+alt+d")};
  }
  if (id == "mouse_corner") {
    return {
        Select("corner", "屏幕角落", true, "bottom_left",
               {"top_left", "top_right", "bottom_left", "bottom_right"},
               {"左上角", "右上角", "左下角", "右下角"}, ""),
        Select("screen", "显示器", false, "all", {"all", "primary"}, {"所有显示器", "仅主显示器"},
               "光标进入指定显示器的角落时触发"),
        Threshold("光标进入角落该像素范围内才算命中（默认 32）"),
    };
  }
  if (id == "mouse_edge_wheel") {
    return {
        Select("edge", "屏幕边缘", false, "top", {"top", "bottom", "left", "right"},
               {"上边缘", "下边缘", "左边缘", "右边缘"}, ""),
        Threshold("光标位于边缘该像素范围内才响应滚轮（默认 32）"),
        Select("direction", "滚轮方向过滤", false, "", {"", "up", "down"}, {"任意方向", "向上", "向下"},
               "任意方向：上下都触发；向上/向下：仅该方向触发（作为事件匹配条件）"),
    };
  }
  return {};
}

config::Params DefaultParams(const std::string& id) {
  config::Params out;
  for (ParamSchema& p : Schema(id)) {
    if (p.Default.has_value()) {
      out.emplace(std::move(p.Name), std::move(*p.Default));
    }
  }
  return out;
}

void SetLogger(std::shared_ptr<base::Logger> logger) { ThePackageLogger().Set(std::move(logger)); }

std::shared_ptr<base::Logger> Logger() { return ThePackageLogger().Get(); }

}  // namespace vantrel::trigger
