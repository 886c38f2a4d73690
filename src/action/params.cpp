/*
 * Looks up a parameter and falls back to 0, "" or false, so a caller cannot tell a missing key
 * from a value of the wrong type.
 */
#include "action/params.h"

namespace vantrel::action {

std::int64_t GetInt(const config::Params& params, const std::string& key) {
  const auto it = params.find(key);
  // value_or turns a value NumberAsInt cannot convert into 0.
  return it == params.end() ? 0 : config::NumberAsInt(it->second).value_or(0);
}

std::string GetString(const config::Params& params, const std::string& key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->second.is_string()) {
    return {};
  }
  return it->second.get<std::string>();
}

bool GetBool(const config::Params& params, const std::string& key) {
  const auto it = params.find(key);
  return it != params.end() && it->second.is_boolean() && it->second.get<bool>();
}

}  // namespace vantrel::action
