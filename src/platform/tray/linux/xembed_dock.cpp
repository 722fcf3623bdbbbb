/*
 * Keeps one small window docked in the tray manager that owns the screen's system-tray selection,
 * and turns the window's X events into clicks, a popup menu and a delayed tooltip. The loop polls
 * the connection's descriptor, and dispatch drains the event queue. handle routes each event by
 * its window: to the tooltip, to the menu, to the icon, or to the tray-manager logic. That logic
 * docks again when a new manager announces itself and drops the window when the manager is
 * destroyed. set_visible and end destroy the window or make it again, and once the dock has ended
 * no event or handler is acted on.
 */
#include "platform/tray/linux/xembed_dock.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "log/log.hpp"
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

// One selection per screen number; for example, screen 0 gives _NET_SYSTEM_TRAY_S0.
std::string selection_name(Display* display) {
  return "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
}

// Scales an 8-bit value to the width of a colour mask, rounding, and shifts it into place.
// Example: mask 0xf800 gives shift 11 and range 31, so 255 becomes 31 and 128 becomes (128 * 31 +
// 127) / 255 = 16, each shifted left by 11.
unsigned long channel(unsigned long mask, std::uint8_t value) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long range = mask >> shift;
  return ((value * range + 127) / 255) << shift;
}

unsigned long pixel_of(const Visual* visual, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return channel(visual->red_mask, r) | channel(visual->green_mask, g) | channel(visual->blue_mask, b);
}

// Blends a channel over the backdrop by its alpha, rounding: alpha 255 keeps the value and alpha 0
// gives the backdrop.
std::uint8_t over_backdrop(std::uint8_t value, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((value * alpha + backdrop * (255 - alpha) + 127) / 255);
}

}  // namespace

// Uses a separate, short-lived connection; if it cannot be opened, that counts as no manager.
bool XembedDock::tray_manager_present() {
  try {
    X11Connection connection("");
    Display* display = connection.get();
    const Atom selection = XInternAtom(display, selection_name(display).c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
  } catch (const std::exception&) {
    return false;
  }
}

XembedDock::XembedDock(TrayIconContent content, Handlers handlers)
    : content_(std::move(content)), handlers_(std::move(handlers)), connection_(""), display_(connection_.get()) {
  // Filled by position, so this order must match the fields of Atoms.
  atoms_ = {XInternAtom(display_, selection_name(display_).c_str(), False),
            XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False),
            XInternAtom(display_, "MANAGER", False),
            XInternAtom(display_, "_XEMBED_INFO", False),
            XInternAtom(display_, "_NET_WM_NAME", False),
            XInternAtom(display_, "UTF8_STRING", False)};
  // A tray manager announces itself to the root window's structure listeners.
  XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask);
  // The window must exist before dock, which sends nothing without one.
  create_window();
  dock();
  // Returns only after the server has processed the window and the dock request.
  XSync(display_, False);
}

// The menu and tooltip go before the display they live on.
XembedDock::~XembedDock() {
  menu_.reset();
  tooltip_.reset();
}

void XembedDock::dispatch() {
  handle_pending();
  show_tooltip_when_due();
  // Showing the tooltip talks to the server, and Xlib may take the tooltip's Expose into its own
  // queue while it does, where the loop's poll never sees it: the tooltip would stay unpainted.
  handle_pending();
}

// A failing event is reported and the rest are still handled.
void XembedDock::handle_pending() {
  // XPending flushes output and reads what the socket holds, so events Xlib queued during earlier
  // calls are drained too.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    try {
      handle(event);
    } catch (const std::exception& failure) {
      log_report(failure, "the XEmbed tray icon");
    }
  }
}

// Besides the connection's descriptor, the loop is given the tooltip's due time, which dispatch
// then checks.
FdLoop::Wait XembedDock::wait() { return {connection_.fd(), POLLIN, tooltip_due_}; }

void XembedDock::create_window() {
  // Repeated manager announcements or shows never make a second window.
  if (icon_ != None) return;
  Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
  XSetWindowAttributes attributes{};
  attributes.background_pixel = pixel_of(visual, backdrop, backdrop, backdrop);
  attributes.event_mask =
      ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask;
  icon_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 16, 16, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  // _XEMBED_INFO holds protocol version 0 and the mapped flag, which asks the embedder to map the
  // window once it is docked.
  const long info[2] = {0, xembed_mapped};
  XChangeProperty(display_, icon_, atoms_.xembed_info, atoms_.xembed_info, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);
  // The window's plain name is the id, while _NET_WM_NAME carries the tooltip text as UTF-8.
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

void XembedDock::destroy_window() {
  hide_tooltip();
  // The tooltip is hidden even without an icon window, since it is a window of its own.
  if (icon_ == None) return;
  XDestroyWindow(display_, icon_);
  icon_ = None;
}

// The manager reparents the window into the tray and maps it.
void XembedDock::dock() {
  // Reads the owner afresh each time, so a manager that replaced the old one is used; with no
  // owner, docked() stays false.
  manager_ = XGetSelectionOwner(display_, atoms_.selection);
  if (manager_ == None || icon_ == None) return;
  // Watching the manager's structure is what brings its DestroyNotify to handle.
  XSelectInput(display_, manager_, StructureNotifyMask);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = manager_;
  message.xclient.message_type = atoms_.opcode;
  message.xclient.format = 32;
  // The three fields are the time, the dock opcode, and the window to embed.
  message.xclient.data.l[0] = CurrentTime;
  message.xclient.data.l[1] = request_dock;
  message.xclient.data.l[2] = static_cast<long>(icon_);
  XSendEvent(display_, manager_, False, NoEventMask, &message);
  XFlush(display_);
}

// Made on first use, as the menu is.
void XembedDock::show_tooltip_when_due() {
  // The deadline is cleared before the other checks, so each entry into the icon shows the tooltip
  // at most once.
  if (!tooltip_due_ || std::chrono::steady_clock::now() < *tooltip_due_) return;
  tooltip_due_.reset();
  if (ended_ || icon_ == None || content_.tooltip.empty() || (menu_ && menu_->is_open())) return;
  if (!tooltip_) tooltip_ = std::make_unique<XTooltip>(display_, content_.tooltip, content_.id + " tooltip");
  tooltip_->show_near(pointer_x_, pointer_y_);
}

void XembedDock::hide_tooltip() {
  tooltip_due_.reset();
  if (tooltip_) tooltip_->hide();
}

void XembedDock::handle(const XEvent& event) {
  // After end, events are still read off the queue but ignored.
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
    // A hidden icon stays off a new tray; set_visible(true) docks it later.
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

void XembedDock::handle_icon_event(const XEvent& event) {
  if (event.type == Expose && event.xexpose.count == 0) {
    draw();
  } else if (event.type == EnterNotify) {
    pointer_x_ = event.xcrossing.x_root;
    pointer_y_ = event.xcrossing.y_root;
    // Each entry restarts the delay. The tooltip shows at the entry point, since the icon does not
    // ask for motion events.
    tooltip_due_ = std::chrono::steady_clock::now() + tooltip_delay;
  } else if (event.type == LeaveNotify) {
    hide_tooltip();
  } else if (event.type == ButtonPress && event.xbutton.button == Button1) {
    hide_tooltip();
    // Server times are in milliseconds. The first press of a double click also fires the click
    // handler. Resetting last_click_ makes a third quick press start a new pair. Example: presses
    // at 1000, 1300 and 1500 give a click, a double click, then a click.
    const bool second = last_click_ != 0 && event.xbutton.time - last_click_ < double_click_ms;
    last_click_ = second ? 0 : event.xbutton.time;
    // A copy: the handler may end the icon, which drops the handlers while this one runs.
    const auto handler = second ? handlers_.double_click : handlers_.click;
    if (handler) handler();
  } else if (event.type == ButtonRelease && event.xbutton.button == Button3) {
    hide_tooltip();
    open_menu(event.xbutton.x_root, event.xbutton.y_root);
  }
}

// Made on first use: finding fonts for every label takes longer than the rest of the icon.
void XembedDock::open_menu(int x, int y) {
  if (!menu_) {
    std::vector<std::string> labels;
    // The labels keep the order of content_.menu, so a chosen row indexes it directly in choose.
    for (const TrayMenuItem& item : content_.menu) labels.push_back(item.text);
    menu_ = std::make_unique<XPopupMenu>(display_, std::move(labels), content_.id + " menu");
  }
  menu_->open_at(x, y);
}

void XembedDock::choose(std::size_t item) {
  // Indexes past the menu and items without an action are ignored.
  if (!ended_ && item < content_.menu.size() && content_.menu[item].action) content_.menu[item].action();
}

// The picture at its own size in the middle of the window, squeezed only when the tray gives
// less room; what it leaves see-through shows the backdrop.
void XembedDock::draw() {
  XWindowAttributes attributes{};
  // Nothing is drawn when the query fails or the window is empty.
  if (!XGetWindowAttributes(display_, icon_, &attributes) || attributes.width <= 0 || attributes.height <= 0) return;
  const image::Rgba& picture = content_.image;
  const int width = attributes.width, height = attributes.height;
  // The picture is only ever shrunk. Example: a 32 by 32 picture in a 16 by 16 window samples
  // every second pixel (source x = 2x), while an 8 by 8 picture sits unscaled at offset 4.
  const int shown_w = std::min(width, picture.width), shown_h = std::min(height, picture.height);
  const int left = (width - shown_w) / 2, top = (height - shown_h) / 2;
  // With padding 32 and bytes_per_line 0, Xlib works out the row length, which sizes the buffer
  // below.
  XImage* canvas = XCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                                nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!canvas) return;
  // XDestroyImage frees this buffer with the image, which is why it comes from malloc.
  canvas->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(canvas->bytes_per_line) * static_cast<std::size_t>(height)));
  if (!canvas->data) {
    XDestroyImage(canvas);
    return;
  }
  const unsigned long plain = pixel_of(attributes.visual, backdrop, backdrop, backdrop);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long pixel = plain;
      // An empty picture leaves shown_w or shown_h at zero, so the window is all backdrop and no
      // division by zero occurs.
      if (x >= left && x < left + shown_w && y >= top && y < top + shown_h && shown_w > 0 && shown_h > 0) {
        const int source_x = (x - left) * picture.width / shown_w, source_y = (y - top) * picture.height / shown_h;
        // Pixels are four bytes each, red, green, blue then alpha, row after row.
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

void XembedDock::set_visible(bool visible) {
  // A repeated value, or any call after end, changes nothing.
  if (visible == visible_ || ended_) return;
  visible_ = visible;
  if (visible) {
    create_window();
    dock();
  } else {
    // Hiding closes an open menu, and destroying the window takes it off the tray.
    if (menu_) menu_->close();
    destroy_window();
  }
  XSync(display_, False);
}

void XembedDock::end() {
  if (ended_) return;
  // The handlers are cleared first so none can run from here on; ended_ then stops handle and
  // choose.
  handlers_ = {};
  ended_ = true;
  if (menu_) menu_->close();
  destroy_window();
  XSync(display_, False);
}

}  // namespace lumastra::platform
