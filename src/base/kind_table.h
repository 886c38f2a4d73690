// A fixed table of kind descriptors (anything with `id`, `name` and `params` members), looked up by id
// and listed in the order given. Filled once at construction and read-only afterwards, so any thread may
// read it at once. The trigger and action registries each wrap one.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text.h"

namespace vantrel::base {

template <typename Kind>
class KindTable {
 public:
  // `what` names the table in the message of a repeated id: "<what> "<id>" already registered". The
  // list is the program's own, so a repeated id is a bug: the program stops before anything runs.
  KindTable(const char* what, std::vector<Kind> kinds) : kinds_(std::move(kinds)) {
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      if (!index_.emplace(kinds_[i].id, i).second) {
        Fatal(Format("%s %q already registered", {what, kinds_[i].id}));
      }
    }
  }

  // The kind with `id` (byte-for-byte comparison), or null.
  const Kind* Find(const std::string& id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &kinds_[it->second];
  }

  // The ids in list order.
  std::vector<std::string> IDs() const {
    std::vector<std::string> out;
    out.reserve(kinds_.size());
    for (const Kind& k : kinds_) {
      out.push_back(k.id);
    }
    return out;
  }

  // The display name of a kind; any other text is returned as it is.
  std::string DisplayName(const std::string& id) const {
    const Kind* kind = Find(id);
    return kind != nullptr ? kind->name : id;
  }

  // A copy of a kind's parameters in editor order; empty for an unknown id.
  auto ParamsOf(const std::string& id) const -> decltype(Kind{}.params) {
    const Kind* kind = Find(id);
    return kind != nullptr ? kind->params : decltype(Kind{}.params){};
  }

 private:
  std::vector<Kind> kinds_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace vantrel::base
