#include "platform/desktop/desktop_metrics.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/x11_connection.hpp"

namespace lumastra::platform {
namespace {

struct XFreeDeleter {
  void operator()(unsigned char* data) const { XFree(data); }
};

// The items of a root window property, or none when it is missing or of another format.
template <class Item>
std::vector<Item> root_property(Display* display, const char* name, Atom type, int format) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* raw = nullptr;
  const Atom property = XInternAtom(display, name, False);
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1L << 20, False, type,
                                        &actual_type, &actual_format, &count, &remaining, &raw);
  const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (status != Success || raw == nullptr || actual_type != type || actual_format != format) return {};
  const auto* items = reinterpret_cast<const Item*>(raw);
  return std::vector<Item>(items, items + count);
}

// The resource database the desktop publishes on the screen (xrdb), read afresh: Xlib's copy
// is the one of the moment the connection was opened.
std::optional<double> xft_dpi(Display* display) {
  const std::vector<char> text = root_property<char>(display, "RESOURCE_MANAGER", XA_STRING, 8);
  if (text.empty()) return std::nullopt;
  XrmInitialize();
  const std::string resources(text.begin(), text.end());
  XrmDatabase database = XrmGetStringDatabase(resources.c_str());
  if (database == nullptr) return std::nullopt;
  std::optional<double> dpi;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr) {
    // from_chars reads "144.5" the same under every locale.
    const char* begin = value.addr;
    const char* end = begin + std::strlen(begin);
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error == std::errc() && stop != begin && std::isfinite(number) && number > 0) dpi = number;
  }
  XrmDestroyDatabase(database);
  return dpi;
}

// _NET_WORKAREA holds x, y, width and height for each desktop; the current one's counts.
std::optional<ScreenArea> net_work_area(Display* display) {
  const std::vector<long> areas = root_property<long>(display, "_NET_WORKAREA", XA_CARDINAL, 32);
  const std::vector<long> current = root_property<long>(display, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 32);
  const std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current.front());
  if (areas.size() < (desktop + 1) * 4) return std::nullopt;
  const long* area = &areas[desktop * 4];
  if (area[2] <= 0 || area[3] <= 0) return std::nullopt;
  return ScreenArea{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                    static_cast<int>(area[3])};
}

// Opening a connection of its own costs several round trips to the X server, at start-up too.
template <class Result>
std::optional<Result> read_from_display(std::optional<Result> (*read)(Display*), ToolkitDisplay toolkit) {
  if (toolkit != nullptr) return read(static_cast<Display*>(toolkit));
  try {
    const X11Connection connection("");
    return read(connection.get());
  } catch (const std::runtime_error&) {
    return std::nullopt;  // no display: nothing to scale or to place on
  }
}

}  // namespace

std::optional<double> desktop_dpi(ToolkitDisplay display) { return read_from_display(&xft_dpi, display); }

std::optional<ScreenArea> work_area(ToolkitDisplay display) { return read_from_display(&net_work_area, display); }

}  // namespace lumastra::platform
