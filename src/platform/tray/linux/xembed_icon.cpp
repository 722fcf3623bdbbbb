#include "platform/tray/linux/xembed_icon.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/tray/linux/x_popup_menu.hpp"
#include "platform/tray/linux/x_tooltip.hpp"

namespace lumastra::platform {
namespace {

constexpr long request_dock = 0;
constexpr long xembed_mapped = 1;
// Two presses closer than this are a double click.
constexpr Time double_click_ms = 400;
constexpr std::uint8_t backdrop = 0xd6;
// How long the pointer rests on the icon before its tooltip shows.
constexpr std::chrono::milliseconds tooltip_delay{500};

std::string selection_name(Display* display) {
  return "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
}

unsigned long channel(unsigned long mask, std::uint8_t value) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long range = mask >> shift;
  return ((value * range + 127) / 255) << shift;
}

unsigned long pixel_of(const Visual* visual, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return channel(visual->red_mask, r) | channel(visual->green_mask, g) | channel(visual->blue_mask, b);
}

std::uint8_t over_backdrop(std::uint8_t value, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((value * alpha + backdrop * (255 - alpha) + 127) / 255);
}

}  // namespace

bool XembedIcon::tray_manager_present() {
  try {
    X11Connection connection("");
    Display* display = connection.get();
    const Atom selection = XInternAtom(display, selection_name(display).c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
  } catch (const std::exception&) {
    return false;
  }
}

XembedIcon::XembedIcon(TrayIconContent content) : content_(std::move(content)) {}

XembedIcon::~XembedIcon() {
  stop();
  if (thread_.joinable() && on_thread()) {
    // Dropped by one of its own actions: the loop still runs that action, so what it uses stays.
    thread_.detach();
    static_cast<void>(menu_.release());
    static_cast<void>(tooltip_.release());
    static_cast<void>(connection_.release());
    return;
  }
  if (thread_.joinable()) thread_.join();
  menu_.reset();
  tooltip_.reset();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void XembedIcon::set_click_handlers(std::function<void()> click, std::function<void()> double_click) {
  click_ = std::move(click);
  double_click_ = std::move(double_click);
}

void XembedIcon::run_detached() {
  connection_ = std::make_unique<X11Connection>("");
  display_ = connection_->get();
  atoms_ = {XInternAtom(display_, selection_name(display_).c_str(), False),
            XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False),
            XInternAtom(display_, "MANAGER", False),
            XInternAtom(display_, "_XEMBED_INFO", False),
            XInternAtom(display_, "_NET_WM_NAME", False),
            XInternAtom(display_, "UTF8_STRING", False)};
  // A tray manager announces itself to the root window's structure listeners.
  XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask);
  create_window();
  dock();
  XSync(display_, False);
  const bool docked = manager_ != None;
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw std::runtime_error("cannot make the tray loop's wake-up descriptor");
  thread_ = std::thread([this] { run(); });
  if (!docked) throw std::runtime_error("no X system tray on this screen");
}

void XembedIcon::create_window() {
  if (icon_ != None) return;
  Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
  XSetWindowAttributes attributes{};
  attributes.background_pixel = pixel_of(visual, backdrop, backdrop, backdrop);
  attributes.event_mask =
      ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask;
  icon_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 16, 16, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  const long info[2] = {0, xembed_mapped};
  XChangeProperty(display_, icon_, atoms_.xembed_info, atoms_.xembed_info, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);
  XStoreName(display_, icon_, content_.id.c_str());
  XChangeProperty(display_, icon_, atoms_.net_wm_name, atoms_.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(content_.tooltip.data()),
                  static_cast<int>(content_.tooltip.size()));
  XSizeHints hints{};
  hints.flags = PMinSize | PBaseSize;
  hints.min_width = hints.base_width = 16;
  hints.min_height = hints.base_height = 16;
  XSetWMNormalHints(display_, icon_, &hints);
}

void XembedIcon::destroy_window() {
  hide_tooltip();
  if (icon_ == None) return;
  XDestroyWindow(display_, icon_);
  icon_ = None;
}

// The manager reparents the window into the tray and maps it.
void XembedIcon::dock() {
  manager_ = XGetSelectionOwner(display_, atoms_.selection);
  if (manager_ == None || icon_ == None) return;
  XSelectInput(display_, manager_, StructureNotifyMask);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = manager_;
  message.xclient.message_type = atoms_.opcode;
  message.xclient.format = 32;
  message.xclient.data.l[0] = CurrentTime;
  message.xclient.data.l[1] = request_dock;
  message.xclient.data.l[2] = static_cast<long>(icon_);
  XSendEvent(display_, manager_, False, NoEventMask, &message);
  XFlush(display_);
}

void XembedIcon::run() {
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      try {
        handle(event);
      } catch (const std::exception&) {
      }
    }
    if (run_tasks()) continue;
    {
      sync::Lock lock(mutex_);
      if (stopping_ && tasks_.empty()) break;
    }
    pollfd fds[2] = {{connection_->fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    ::poll(fds, 2, wait_ms());
    show_tooltip_when_due();
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
  }
}

bool XembedIcon::run_tasks() {
  std::vector<std::function<void()>> ready;
  {
    sync::Lock lock(mutex_);
    ready.swap(tasks_);
  }
  for (auto& task : ready) {
    try {
      task();
    } catch (const std::exception&) {
    }
  }
  return !ready.empty();
}

void XembedIcon::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

// Runs `task` on the tray thread and waits for it; not at all once the icon is stopping.
void XembedIcon::call(const std::function<void()>& task) {
  if (on_thread()) {
    task();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  {
    sync::Lock lock(mutex_);
    if (stopping_) return;
    tasks_.push_back([&task, done] {
      try {
        task();
      } catch (...) {
      }
      done->set_value();
    });
  }
  wake();
  finished.get();
}

int XembedIcon::wait_ms() const {
  if (!tooltip_due_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*tooltip_due_ - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Made on first use, as the menu is.
void XembedIcon::show_tooltip_when_due() {
  if (!tooltip_due_ || std::chrono::steady_clock::now() < *tooltip_due_) return;
  tooltip_due_.reset();
  if (ended_ || icon_ == None || content_.tooltip.empty() || (menu_ && menu_->is_open())) return;
  if (!tooltip_) tooltip_ = std::make_unique<XTooltip>(display_, content_.tooltip, content_.id + " tooltip");
  tooltip_->show_near(pointer_x_, pointer_y_);
}

void XembedIcon::hide_tooltip() {
  tooltip_due_.reset();
  if (tooltip_) tooltip_->hide();
}

void XembedIcon::handle(const XEvent& event) {
  if (ended_) return;
  const Window window = event.xany.window;
  if (tooltip_ && window == tooltip_->window()) {
    tooltip_->handle(event);
  } else if (menu_ && window == menu_->window()) {
    if (const auto item = menu_->handle(event)) choose(*item);
  } else if (icon_ != None && window == icon_) {
    handle_icon_event(event);
  } else if (event.type == ClientMessage && event.xclient.message_type == atoms_.manager &&
             static_cast<Atom>(event.xclient.data.l[1]) == atoms_.selection) {
    if (!visible_) return;
    create_window();
    dock();
  } else if (event.type == DestroyNotify && manager_ != None && event.xdestroywindow.window == manager_) {
    // The tray went: without this the server would hand the window back to the root, mapped.
    manager_ = None;
    destroy_window();
    XFlush(display_);
  }
}

void XembedIcon::handle_icon_event(const XEvent& event) {
  if (event.type == Expose && event.xexpose.count == 0) {
    draw();
  } else if (event.type == EnterNotify) {
    pointer_x_ = event.xcrossing.x_root;
    pointer_y_ = event.xcrossing.y_root;
    tooltip_due_ = std::chrono::steady_clock::now() + tooltip_delay;
  } else if (event.type == LeaveNotify) {
    hide_tooltip();
  } else if (event.type == ButtonPress && event.xbutton.button == Button1) {
    hide_tooltip();
    const bool second = last_click_ != 0 && event.xbutton.time - last_click_ < double_click_ms;
    last_click_ = second ? 0 : event.xbutton.time;
    const auto& handler = second ? double_click_ : click_;
    if (handler) handler();
  } else if (event.type == ButtonRelease && event.xbutton.button == Button3) {
    hide_tooltip();
    open_menu(event.xbutton.x_root, event.xbutton.y_root);
  }
}

// Made on first use: finding fonts for every label takes longer than the rest of the icon.
void XembedIcon::open_menu(int x, int y) {
  if (!menu_) {
    std::vector<std::string> labels;
    for (const TrayMenuItem& item : content_.menu) labels.push_back(item.text);
    menu_ = std::make_unique<XPopupMenu>(display_, std::move(labels), content_.id + " menu");
  }
  menu_->open_at(x, y);
}

void XembedIcon::choose(std::size_t item) {
  if (!ended_ && item < content_.menu.size() && content_.menu[item].action) content_.menu[item].action();
}

// The picture at its own size in the middle of the window, squeezed only when the tray gives
// less room; what it leaves see-through shows the backdrop.
void XembedIcon::draw() {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, icon_, &attributes) || attributes.width <= 0 || attributes.height <= 0) return;
  const image::Rgba& picture = content_.image;
  const int width = attributes.width, height = attributes.height;
  const int shown_w = std::min(width, picture.width), shown_h = std::min(height, picture.height);
  const int left = (width - shown_w) / 2, top = (height - shown_h) / 2;
  XImage* canvas = XCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                                nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!canvas) return;
  canvas->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(canvas->bytes_per_line) * static_cast<std::size_t>(height)));
  if (!canvas->data) {
    XDestroyImage(canvas);
    return;
  }
  const unsigned long plain = pixel_of(attributes.visual, backdrop, backdrop, backdrop);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long pixel = plain;
      if (x >= left && x < left + shown_w && y >= top && y < top + shown_h && shown_w > 0 && shown_h > 0) {
        const int source_x = (x - left) * picture.width / shown_w, source_y = (y - top) * picture.height / shown_h;
        const auto at = (static_cast<std::size_t>(source_y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(source_x)) * 4;
        const std::uint8_t alpha = picture.pixels[at + 3];
        pixel = pixel_of(attributes.visual, over_backdrop(picture.pixels[at], alpha),
                         over_backdrop(picture.pixels[at + 1], alpha), over_backdrop(picture.pixels[at + 2], alpha));
      }
      XPutPixel(canvas, x, y, pixel);
    }
  XPutImage(display_, icon_, DefaultGC(display_, DefaultScreen(display_)), canvas, 0, 0, 0, 0,
            static_cast<unsigned>(width), static_cast<unsigned>(height));
  XDestroyImage(canvas);
  XFlush(display_);
}

void XembedIcon::set_visible(bool visible) {
  if (!thread_.joinable()) return;
  call([this, visible] {
    if (visible == visible_) return;
    visible_ = visible;
    if (visible) {
      create_window();
      dock();
    } else {
      if (menu_) menu_->close();
      destroy_window();
    }
    XSync(display_, False);
  });
}

// On the tray thread (the quit item) the icon goes at once and the loop is only asked to end;
// elsewhere this returns once the loop has ended, so no action runs afterwards.
void XembedIcon::stop() {
  std::call_once(stopped_, [this] {
    if (!thread_.joinable()) return;
    call([this] {
      click_ = nullptr;
      double_click_ = nullptr;
      ended_ = true;
      if (menu_) menu_->close();
      destroy_window();
      XSync(display_, False);
    });
    {
      sync::Lock lock(mutex_);
      stopping_ = true;
    }
    wake();
    if (!on_thread()) thread_.join();
  });
}

}  // namespace lumastra::platform
