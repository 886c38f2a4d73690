// Menus of the tray icon: a list of items (plain, check or separator) built once from options. The
// menu and its items are shared objects: the tray shows them, the program keeps the items it wants to
// change later. Labels and kinds are fixed at creation; the checked and enabled states may be read and
// set from any thread (the next time the menu opens shows them). Clicks are delivered on the GUI thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::gui {

class MenuItem;

enum class MenuItemKind { kNormal, kCheckbox, kSeparator };

struct MenuItemOptions {
  std::string id;
  std::string label;
  MenuItemKind kind = MenuItemKind::kNormal;
  bool checked = false;   // check items only
  bool disabled = false;  // shown greyed, cannot be clicked
  // Called on the GUI thread after a click; a check item has already flipped its state.
  std::function<void(MenuItem&)> click;
};

class MenuItem {
 public:
  explicit MenuItem(MenuItemOptions options);
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  const std::string& id() const { return id_; }
  const std::string& label() const { return label_; }
  MenuItemKind kind() const { return kind_; }
  bool checked() const { return checked_.load(); }
  // Sets the check mark (check items only; ignored for others). Any thread.
  void SetChecked(bool checked);
  bool enabled() const { return enabled_.load(); }
  void SetEnabled(bool enabled) { enabled_.store(enabled); }

  // What a click does, on the GUI thread: nothing for a separator or a disabled item (returns false);
  // otherwise a check item flips its state, then the handler runs with the item. An exception that
  // escapes the handler is caught and reported by the task guard.
  bool Click();

 private:
  const std::string id_;
  const std::string label_;
  const MenuItemKind kind_;
  std::atomic<bool> checked_;
  std::atomic<bool> enabled_;
  const std::function<void(MenuItem&)> click_;
};

class Menu {
 public:
  static std::shared_ptr<Menu> Create(std::vector<MenuItemOptions> items);

  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  // The first item with this identifier, or nullptr (separators without an identifier never match).
  std::shared_ptr<MenuItem> Find(std::string_view id) const;

 private:
  std::vector<std::shared_ptr<MenuItem>> items_;
};

}  // namespace vantrel::gui
