/*
 * Runs a Windows notification-area icon on a thread of its own. run_detached starts that thread in
 * ShellTrayWindow::run, which makes a hidden window, adds the icon, answers a promise and then
 * enters the message loop. Other threads reach the window only by posting private WM_APP messages,
 * under the mutex that guards the window handle and the stop flag. on_message then adds or removes
 * the icon, shows menus and balloons, and calls the handlers, all on the tray thread. A stop
 * message removes the icon, destroys the window and ends the loop.
 */
#include "platform/tray/windows/shell_tray.hpp"

#include <shellapi.h>

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "base/windows/wide_text.hpp"
#include "platform/tray/windows/icon_handle.hpp"

namespace lumastra::platform {
namespace {

// Private messages for the icon's mouse callbacks and for visibility, stop and balloon requests;
// message numbers from WM_APP up are free for an application's own use.
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kVisibilityMessage = WM_APP + 2;
constexpr UINT kStopMessage = WM_APP + 3;
constexpr UINT kBalloonMessage = WM_APP + 4;
constexpr UINT kIconId = 1;
constexpr wchar_t kWindowClass[] = L"LumastraTrayWindow";

// Every Shell_NotifyIconW call names the icon by its window and id, so each request starts from
// this.
NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

void register_window_class(WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the tray window: " + system_message(::GetLastError()));
}

}  // namespace

std::shared_ptr<TrayIcon> ShellTray::create_icon(TrayIconContent content) {
  auto icon = std::make_shared<ShellTrayIcon>(std::move(content));
  const sync::Lock lock(mutex_);
  // Only the newest icon is remembered, and only weakly: once it is dropped, current_icon returns
  // null.
  current_ = icon;
  return icon;
}

std::shared_ptr<ShellTrayIcon> ShellTray::current_icon() {
  const sync::Lock lock(mutex_);
  return current_.lock();
}

namespace {

// Copies as much of `text` as fits, ended by a NUL.
template <std::size_t size>
void copy_truncated(const std::string& text, wchar_t (&field)[size]) {
  // Room for size - 1 characters keeps the last slot for the NUL; for example, a 200-character
  // tooltip in the 128-slot szTip keeps its first 127 characters.
  const std::wstring wide_text = wide(text).substr(0, size - 1);
  std::copy(wide_text.begin(), wide_text.end(), field);
  field[wide_text.size()] = L'\0';
}

}  // namespace

bool ShellTrayWindow::show_balloon(const std::string& title, const std::string& message) {
  const sync::Lock lock(mutex_);
  // showing_ covers an icon about to be added: set_visible(true) sets it before posting, so a
  // balloon requested right afterwards is queued behind the add and finds the icon there.
  if (window_ == nullptr || stopped_ || !(in_tray_.load() || showing_.load())) return false;
  balloon_title_ = title;
  balloon_message_ = message;
  return ::PostMessageW(window_, kBalloonMessage, 0, 0) != FALSE;
}

// The text is copied under the lock because show_balloon may replace it from another thread; a
// newer request overwrites an older one not yet shown.
void ShellTrayWindow::show_pending_balloon(HWND window) {
  NOTIFYICONDATAW data = icon_data(window);
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  {
    const sync::Lock lock(mutex_);
    copy_truncated(balloon_title_, data.szInfoTitle);
    copy_truncated(balloon_message_, data.szInfo);
  }
  ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

ShellTrayIcon::~ShellTrayIcon() {
  stop();
  // An icon that was never run has no thread. When the last reference drops inside one of the
  // icon's own actions, the tray thread cannot join itself, so it is detached; its own shared
  // pointer keeps the window alive.
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void ShellTrayIcon::set_click_handlers(std::function<void()> click, std::function<void()> double_click) {
  window_->set_click_handlers(std::move(click), std::move(double_click));
}

void ShellTrayWindow::set_click_handlers(std::function<void()> click, std::function<void()> double_click) {
  click_ = std::move(click);
  double_click_ = std::move(double_click);
}

void ShellTrayIcon::run_detached() {
  std::promise<void> added;
  std::future<void> outcome = added.get_future();
  // outcome.get waits until run answers the promise and rethrows any exception it carries, so the
  // reference to the local added stays valid for as long as run uses it.
  thread_ = std::thread([window = window_, &added] { window->run(added); });
  outcome.get();
}

void ShellTrayIcon::set_visible(bool visible) { window_->set_visible(visible); }

bool ShellTrayIcon::show_balloon(const std::string& title, const std::string& message) {
  return window_->show_balloon(title, message);
}

// From the tray thread itself (the quit item) the thread leaves its loop after this message;
// from any other thread the call waits for that.
void ShellTrayIcon::stop() {
  // Only the first stop joins, and never from the tray thread, which would wait on itself.
  if (window_->stop() && thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ShellTrayWindow::set_visible(bool visible) {
  visible_.store(visible);
  // showing_ stays set until the tray thread has handled the visibility message.
  if (visible && !in_tray_.load()) showing_.store(true);
  post(kVisibilityMessage);
}

bool ShellTrayWindow::stop() {
  const sync::Lock lock(mutex_);
  if (stopped_) return false;
  stopped_ = true;
  if (window_ != nullptr) ::PostMessageW(window_, kStopMessage, 0, 0);
  return true;
}

void ShellTrayWindow::post(UINT message) {
  const sync::Lock lock(mutex_);
  if (window_ != nullptr && !stopped_) ::PostMessageW(window_, message, 0, 0);
}

// Without a notification area the thread stays to add the icon when one announces itself.
void ShellTrayWindow::run(std::promise<void>& added) {
  tray_thread_ = std::this_thread::get_id();
  HWND window = nullptr;
  try {
    register_window_class(window_procedure);
    taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    icon_ = icon_from_rgba(content_.image);
    // A top-level window, never shown: message-only windows miss the taskbar's broadcast.
    window = ::CreateWindowExW(0, kWindowClass, L"Lumastra tray", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), this);
    if (window == nullptr) throw std::runtime_error("cannot make the tray window: " + system_message(::GetLastError()));
    {
      const sync::Lock lock(mutex_);
      window_ = window;
      // A stop requested before window_ existed could not post, so it is posted now and the loop
      // ends at once.
      if (stopped_) ::PostMessageW(window, kStopMessage, 0, 0);
    }
    // When no tray takes the icon, the exception reaches the caller but the window stays and the
    // loop runs, so a later TaskbarCreated broadcast adds the icon.
    if (visible_.load() && !add(window)) throw std::runtime_error("no notification area took the icon");
    added.set_value();
  } catch (...) {
    added.set_exception(std::current_exception());
    // Without a window no message can arrive, so the thread ends here.
    if (window == nullptr) return;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::DestroyIcon(icon_);
}

bool ShellTrayWindow::add(HWND window) {
  NOTIFYICONDATAW data = icon_data(window);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_;
  copy_truncated(content_.tooltip, data.szTip);
  // in_tray_ records the shell's answer, which remove and show_balloon rely on.
  in_tray_.store(::Shell_NotifyIconW(NIM_ADD, &data) != FALSE);
  return in_tray_.load();
}

void ShellTrayWindow::remove(HWND window) {
  if (!in_tray_.load()) return;
  NOTIFYICONDATAW data = icon_data(window);
  ::Shell_NotifyIconW(NIM_DELETE, &data);
  in_tray_.store(false);
}

// The window must be in the foreground for the menu to close when the user clicks elsewhere,
// and a message after it lets the menu go on the first click.
void ShellTrayWindow::show_menu(HWND window) {
  const HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return;
  // Command ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is
  // chosen; choosing the third entry returns 3, which calls menu[2].
  for (std::size_t i = 0; i < content_.menu.size(); ++i)
    ::AppendMenuW(menu, MF_STRING, i + 1, wide(content_.menu[i].text).c_str());
  POINT point{};
  ::GetCursorPos(&point);
  ::SetForegroundWindow(window);
  const auto chosen = static_cast<std::size_t>(::TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, point.x, point.y, 0, window, nullptr));
  ::PostMessageW(window, WM_NULL, 0, 0);
  ::DestroyMenu(menu);
  // The action runs after the menu is destroyed and may stop or drop the icon.
  if (chosen >= 1 && chosen <= content_.menu.size() && content_.menu[chosen - 1].action) content_.menu[chosen - 1].action();
}

LRESULT CALLBACK ShellTrayWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // CreateWindowExW passed this as lpCreateParams. It is stored on the first message so later
  // messages reach the object; any message before it goes to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* icon = reinterpret_cast<ShellTrayWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return icon == nullptr ? ::DefWindowProcW(window, message, wparam, lparam)
                         : icon->on_message(window, message, wparam, lparam);
}

LRESULT ShellTrayWindow::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  assert(on_tray_thread());
  // The zero check keeps WM_NULL, which show_menu posts, from matching when RegisterWindowMessageW
  // failed. After an Explorer restart the old icon is gone, so a visible icon is added again.
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    in_tray_.store(false);
    if (visible_.load()) add(window);
    return 0;
  }
  switch (message) {
    case kIconMessage:
      switch (static_cast<UINT>(lparam)) {
        case WM_LBUTTONUP:
          if (click_) click_();
          break;
        case WM_LBUTTONDBLCLK:
          if (double_click_) double_click_();
          break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          show_menu(window);
          break;
        default:
          break;
      }
      return 0;
    case kVisibilityMessage:
      if (visible_.load() && !in_tray_.load()) add(window);
      if (!visible_.load()) remove(window);
      showing_.store(false);
      return 0;
    case kBalloonMessage:
      show_pending_balloon(window);
      return 0;
    case kStopMessage:
      // window_ is cleared under the lock so post and show_balloon stop posting to the dying
      // window; PostQuitMessage ends the loop in run, which then destroys the icon.
      remove(window);
      {
        const sync::Lock lock(mutex_);
        window_ = nullptr;
      }
      ::DestroyWindow(window);
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace lumastra::platform
