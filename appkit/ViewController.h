#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appkit/StatusBarStyle.h"

namespace vork::appkit {

class View;
class Window;

// A key the window answers while the controller shows: a GTK accelerator ("<Control>r") and what
// it does, which tells whether it used the key (a key it leaves goes on to the page).
struct KeyCommand {
  std::string accelerator;
  std::function<bool()> perform;
};

// The owner of one screen's view and the hooks of its life cycle, called in this order when a
// window first shows the controller: loadView, viewDidLoad, viewWillAppear.
class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Creates the root view and installs it with setView. The base makes no view; a controller
  // that shows something overrides this.
  virtual void loadView();
  virtual void viewDidLoad();
  virtual void viewWillAppear(bool animated);

  // The keys the window answers for this controller; read once, when the window shows it.
  virtual std::vector<KeyCommand> keyCommands();
  // The window is about to close (or go with the application): the moment to keep its state.
  virtual void windowWillClose();

  // The look the controller wants for the bar above its content (the window's header bar).
  virtual StatusBarStyle preferredStatusBarStyle() const;
  // Asks the window to read preferredStatusBarStyle again.
  void setNeedsStatusBarAppearanceUpdate();

  // The root view: none until loadView has installed it.
  std::shared_ptr<View> view() const { return view_; }
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

  // Runs loadView and viewDidLoad once; stops the process when loadView installed no view.
  void loadViewIfNeeded();

  // The window that shows this controller; none before it is installed and after the window is gone.
  Window* window() const { return window_; }

 private:
  friend class Window;
  std::shared_ptr<View> view_;
  Window* window_ = nullptr;  // the window that shows this controller, set while it does
  bool viewLoaded_ = false;
};

}  // namespace vork::appkit
