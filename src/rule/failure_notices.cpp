/*
 * Holds the ids of rules already told about; insert reports whether an id is new, making test and
 * mark one step.
 */
#include "rule/failure_notices.h"

namespace vantrel::rule {

bool FailureNotices::Failed(const std::string& rule_id) {
  std::lock_guard<std::mutex> lock(mu_);
  return told_.insert(rule_id).second;
}

void FailureNotices::Succeeded(const std::string& rule_id) {
  std::lock_guard<std::mutex> lock(mu_);
  told_.erase(rule_id);
}

void FailureNotices::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  told_.clear();
}

}  // namespace vantrel::rule
