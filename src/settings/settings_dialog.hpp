#pragma once

#include "context/app_context.hpp"
#include "feedback/feedback.hpp"
#include "settings/auto_start.hpp"
#include "tk/widget.hpp"

namespace lumastra {

// The settings dialog: copying the link after a Print Screen upload, and starting at login.
// UI thread only.
class SettingsDialog {
 public:
  SettingsDialog(AppContext& context, Feedback& feedback, AutoStart& auto_start)
      : context_(context), feedback_(feedback), auto_start_(auto_start) {}

  // Opens a new dialog, also while another is open, and returns once it is built.
  void show_settings();
  // The save button's command: changes the record, writes the settings file, applies the
  // auto-start setting, and closes `window`. A failure leaves the dialog open.
  void save_settings(bool auto_copy, bool auto_startup, const tk::Widget& window);

 private:
  tk::Widget open_window();

  AppContext& context_;
  Feedback& feedback_;
  AutoStart& auto_start_;
  int dialogs_made_ = 0;
};

}  // namespace lumastra
