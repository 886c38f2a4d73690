/*
 * Keeps the settings window's state and its toolkit window in step. ShowOnMain either brings the
 * open window forward or reloads the state and builds a new window, which draws through View. The
 * configuration and trigger callbacks update state_ whether or not a window is open, and ask for a
 * redraw only when one is. Closing goes through state_, which decides whether unsaved edits need a
 * question.
 */
#include "settings/window.h"

#include "gui/app.h"
#include "gui/dialog.h"
#include "gui/theme.h"
#include "settings/view.h"

namespace vantrel::settings {

gui::WindowOptions SettingsWindowOptions(std::string geometry_dir) {
  gui::WindowOptions o;
  o.title = "Vantrel · 设置";
  o.size = {1024, 720};
  o.min_size = {900, 560};
  o.geometry_key = "settings";
  o.geometry_dir = std::move(geometry_dir);
  o.resizable = true;
  // Hidden until ShowOnMain has set the theme, the view and the close handler and calls Show.
  o.start_hidden = true;
  return o;
}

Window::Window(gui::Application& app, Options opts) : state_(std::move(opts)), app_(app) {}

// Clearing the flag makes a Show still waiting in the GUI queue do nothing. The toolkit window
// goes here too, since its view and close handler hold this object's address.
Window::~Window() {
  *alive_ = false;
  if (win_ && !win_->IsDestroyed()) {
    win_->Destroy();
  }
}

void Window::Show() {
  std::weak_ptr<bool> alive = alive_;
  app_.Post([this, alive] {
    if (auto a = alive.lock(); a && *a) {
      ShowOnMain();
    }
  });
}

void Window::ShowPage(int page) {
  // Must come first: it guarantees a live win_ for the redraw below, and the reload it may do must
  // not run after the page is chosen.
  ShowOnMain();
  state_.page = page;
  state_.scroll_to_top = true;
  if (page == kActivityPage) {
    state_.activity.Refresh();
    state_.log().Info("activity page shown", {{"entries", state_.activity.shown.size()}});
  }
  win_->RequestRedraw();
}

void Window::ActivityChanged() {
  if (win_ && !win_->IsDestroyed() && state_.page == kActivityPage) {
    win_->RequestRedraw();
  }
}

void Window::ShowOnMain() {
  if (win_ && !win_->IsDestroyed()) {
    win_->Show();
    return;
  }
  // A closed window is kept until the next opening, which starts again from the file.
  state_.Reload();
  // The old scroll offset belongs to the previous window's content.
  scroll_ = {};
  win_ = gui::NewWindow(SettingsWindowOptions(app_.UserDataPath()));
  win_->SetTheme(dark_ ? gui::Theme::Dark() : gui::Theme::Light());
  win_->SetView([this](gui::Ui& u) { View(u, state_, scroll_); });
  // Unsaved edits are never dropped without a word: closing asks first.
  win_->SetCloseRequestHandler([this] {
    if (!state_.CloseNeedsQuestion()) {
      return true;
    }
    const gui::SaveChoice choice =
        gui::AskSaveChanges("Vantrel · 设置", "有未保存的修改。是否先保存再关闭？\n选择“否”将放弃这些修改。",
                            win_->NativeHandle());
    // Any answer other than save or discard counts as cancel.
    const bool close = state_.ResolveClose(choice == gui::SaveChoice::kSave      ? CloseChoice::kSave
                                           : choice == gui::SaveChoice::kDiscard ? CloseChoice::kDiscard
                                                                                 : CloseChoice::kCancel);
    win_->RequestRedraw();  // a failed save shows its status
    return close;
  });
  win_->Show();
  state_.log().Info("settings window opened");
}

void Window::ConfigApplied(const config::Config& applied) {
  state_.ConfigApplied(applied);
  if (win_ && !win_->IsDestroyed()) {
    win_->RequestRedraw();
  }
}

void Window::ConfigProblem(const std::string& text) {
  state_.ConfigProblem(text);
  if (win_ && !win_->IsDestroyed()) {
    win_->RequestRedraw();
  }
}

void Window::ConfigSetAside(const std::string& text, const std::string& backup) {
  state_.ConfigSetAside(text, backup);
  if (win_ && !win_->IsDestroyed()) {
    win_->RequestRedraw();
  }
}

void Window::TriggersFailed(const std::map<std::string, base::Error>& failures) {
  state_.TriggersFailed(failures);
  if (win_ && !win_->IsDestroyed()) {
    win_->RequestRedraw();
  }
}

void Window::SetDark(bool dark) {
  // Stored even while closed, because ShowOnMain picks the next window's theme from it.
  dark_ = dark;
  if (win_ && !win_->IsDestroyed()) {
    win_->SetTheme(dark ? gui::Theme::Dark() : gui::Theme::Light());
  }
}

}  // namespace vantrel::settings
