/*
 * Builds menu items from options and handles their clicks. Menu::Create turns each option into a
 * shared MenuItem in the given order, and Click later changes the item's atomic state and runs its
 * handler under base::RunGuarded.
 */
#include "gui/menu.h"

#include <utility>

#include "base/task.h"

namespace vantrel::gui {

// A checked option on an item that is no checkbox is dropped, so checked() stays false for it.
MenuItem::MenuItem(MenuItemOptions o)
    : id_(std::move(o.id)),
      label_(std::move(o.label)),
      kind_(o.kind),
      checked_(o.kind == MenuItemKind::kCheckbox && o.checked),
      enabled_(!o.disabled),
      click_(std::move(o.click)) {}

void MenuItem::SetChecked(bool checked) {
  if (kind_ == MenuItemKind::kCheckbox) {
    checked_.store(checked);
  }
}

bool MenuItem::Click() {
  if (kind_ == MenuItemKind::kSeparator || !enabled_.load()) {
    return false;
  }
  if (kind_ == MenuItemKind::kCheckbox) {
    checked_.store(!checked_.load());
  }
  // Calling an empty std::function would throw; an item without a handler still counts as clicked.
  if (click_) {
    base::RunGuarded("gui.menuClick", [this] { click_(*this); });
  }
  return true;
}

std::shared_ptr<Menu> Menu::Create(std::vector<MenuItemOptions> items) {
  auto m = std::shared_ptr<Menu>(new Menu());
  m->items_.reserve(items.size());
  for (auto& o : items) {
    m->items_.push_back(std::make_shared<MenuItem>(std::move(o)));
  }
  return m;
}

std::shared_ptr<MenuItem> Menu::Find(std::string_view id) const {
  if (id.empty()) {
    return nullptr;
  }
  for (const auto& it : items_) {
    if (it->id() == id) {
      return it;
    }
  }
  return nullptr;
}

}  // namespace vantrel::gui
