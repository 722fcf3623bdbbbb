/*
 * Owns CLIPBOARD on a connection of its own through a 1x1 unmapped window: take claims it at a
 * server time, and the driving thread calls process_pending_events to answer requests, passing
 * values too large for one request to IncrTransfers, whose deadlines it also polls. The text is a
 * shared ClipboardText that running transfers share too, so replacing or dropping it leaves their
 * bytes intact. A SelectionClear dated from the take on drops the text, after which requests are
 * refused.
 */
#include "platform/clipboard/linux/x11_selection_owner.hpp"

#include <X11/Xatom.h>

#include <utility>

#include "platform/desktop/display_errors.hpp"

namespace lumastra::platform {
namespace {

// A ChangeProperty request's own header; the rest of the largest request is data.
constexpr std::size_t change_property_header = 24;

// The longest MULTIPLE list read, in 32-bit units: far beyond any real requestor.
constexpr long multiple_list_limit = 4096;

std::size_t largest_chunk(Display* display) {
  // XMaxRequestSize counts 4-byte units: a limit of 65535 units gives 262140 bytes, less the
  // 24-byte header, so 262116 bytes of data per chunk.
  return static_cast<std::size_t>(XMaxRequestSize(display)) * 4 - change_property_header;
}

}  // namespace

std::unique_ptr<SelectionOwner> SelectionOwner::open(const std::string& display_name) {
  // Installed before the connection opens, as the handler requires.
  end_process_on_lost_display();
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) return nullptr;
  return std::unique_ptr<SelectionOwner>(new SelectionOwner(display));
}

// Members are built in declaration order, so atoms_ is ready when transfers_ takes atoms_.incr.
SelectionOwner::SelectionOwner(Display* display)
    : display_(display),
      error_guard_(display),
      atoms_(SelectionAtoms::intern(display)),
      window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
      transfers_(display, atoms_.incr, largest_chunk(display)) {
  // Property events on our own window carry the timestamp that server_time waits for.
  XSelectInput(display, window_, PropertyChangeMask);
}

SelectionOwner::~SelectionOwner() {
  // The body runs before the members are destroyed, so the window and the sync happen while the
  // display is still open.
  XDestroyWindow(display_.get(), window_);
  // Collect the errors of late requests while the guard still covers this display.
  XSync(display_.get(), False);
}

bool SelectionOwner::take(std::string utf8, Time time) {
  XSetSelectionOwner(display_.get(), atoms_.clipboard, window_, time);
  // Setting the owner has no reply; reading it back tells whether the server ignored a time older
  // than the last change of owner.
  if (XGetSelectionOwner(display_.get(), atoms_.clipboard) != window_) return false;
  text_ = std::make_shared<const ClipboardText>(make_clipboard_text(std::move(utf8)));
  // Kept to tell stale clears and stale requests from current ones, and to date the request to a
  // clipboard manager.
  owned_since_ = time;
  return true;
}

void SelectionOwner::process_pending_events() {
  while (XPending(display_.get()) > 0) {
    XEvent event;
    XNextEvent(display_.get(), &event);
    handle(event);
  }
}

void SelectionOwner::drop_stalled_transfers() {
  transfers_.drop_stalled(IncrTransfers::Clock::now());
}

std::optional<IncrTransfers::Clock::time_point> SelectionOwner::next_deadline() const {
  return transfers_.next_deadline();
}

bool SelectionOwner::ask_manager_to_save() {
  // text_ is empty before the first take and after the clipboard went to another client.
  if (!text_ || XGetSelectionOwner(display_.get(), atoms_.clipboard_manager) == None) {
    return false;
  }
  put_format32(window_, atoms_.targets_to_save, XA_ATOM, data_targets());
  // The manager converts SAVE_TARGETS using our targets_to_save property, which names the targets
  // it should fetch; it then reads each through answer.
  XConvertSelection(display_.get(), atoms_.clipboard_manager, atoms_.save_targets,
                    atoms_.targets_to_save, window_, owned_since_);
  XFlush(display_.get());
  awaiting_manager_ = true;
  return true;
}

// A zero-length append to our own property yields a server time in its PropertyNotify.
Time SelectionOwner::server_time() {
  XChangeProperty(display_.get(), window_, atoms_.time_probe, XA_STRING, 8, PropModeAppend,
                  nullptr, 0);
  XEvent event;
  // Blocks until the PropertyNotify on window_ arrives; events of other kinds stay queued for
  // process_pending_events.
  XWindowEvent(display_.get(), window_, PropertyChangeMask, &event);
  return event.xproperty.time;
}

void SelectionOwner::handle(const XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      answer(event.xselectionrequest);
      break;
    case SelectionClear:
      // A clear from before our latest take is stale; the clipboard is still ours.
      if (event.xselectionclear.selection == atoms_.clipboard &&
          event.xselectionclear.time >= owned_since_) {
        // Example: after a take at time 1000, a clear dated 900 is ignored, while one dated 1000
        // or later empties text_, so answer refuses from then on.
        text_.reset();
      }
      break;
    case SelectionNotify:
      if (event.xselection.selection == atoms_.clipboard_manager) awaiting_manager_ = false;
      break;
    case PropertyNotify:
      if (event.xproperty.state == PropertyDelete) {
        transfers_.on_property_deleted(event.xproperty.window, event.xproperty.atom);
      }
      break;
    case DestroyNotify:
      transfers_.on_window_destroyed(event.xdestroywindow.window);
      break;
    default:
      break;
  }
}

void SelectionOwner::answer(const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // None in the reply's property means refusal, which stays unless a conversion succeeds.
  reply.xselection.property = None;

  // A request dated CurrentTime is served; one dated before owned_since_ asks for a selection we
  // did not yet hold and is refused.
  const bool ours = request.selection == atoms_.clipboard && text_ &&
                    (request.time == CurrentTime || request.time >= owned_since_);
  // Obsolete requestors name no property and expect the target's name to be used.
  const Atom property = request.property != None ? request.property : request.target;
  if (ours && convert(request.requestor, request.target, property)) {
    reply.xselection.property = property;
  }
  XSendEvent(display_.get(), request.requestor, False, NoEventMask, &reply);
}

bool SelectionOwner::convert(Window requestor, Atom target, Atom property) {
  if (target == atoms_.multiple) return convert_multiple(requestor, property);
  return convert_single(requestor, target, property);
}

bool SelectionOwner::convert_single(Window requestor, Atom target, Atom property) {
  if (target == atoms_.targets) {
    put_format32(requestor, property, XA_ATOM, offered_targets());
  } else if (target == atoms_.timestamp) {
    put_format32(requestor, property, XA_INTEGER, {owned_since_});
  } else if (target == atoms_.utf8_string || target == atoms_.text) {
    // The aliasing shared_ptr points at the string but keeps the whole ClipboardText alive, so an
    // INCR transfer survives a later take or clear.
    put_bytes(requestor, property, atoms_.utf8_string, {text_, &text_->utf8});
  } else if (target == atoms_.text_plain_utf8) {
    put_bytes(requestor, property, atoms_.text_plain_utf8, {text_, &text_->utf8});
  } else if (target == XA_STRING && text_->latin1) {
    put_bytes(requestor, property, XA_STRING, {text_, &*text_->latin1});
  } else {
    return false;
  }
  return true;
}

// MULTIPLE names (target, property) pairs in the requestor's property; each pair is
// converted on its own and a refused one gets its property replaced by None.
bool SelectionOwner::convert_multiple(Window requestor, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // Reads at most multiple_list_limit 32-bit units; anything beyond is left unread.
  if (XGetWindowProperty(display_.get(), requestor, property, 0, multiple_list_limit, False,
                         AnyPropertyType, &type, &format, &count, &remaining,
                         &data) != Success) {
    return false;
  }
  std::vector<Atom> pairs;
  // A list that is not 32-bit or has an odd count is refused as a whole.
  if (format == 32 && count % 2 == 0) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    pairs.assign(atoms, atoms + count);
  }
  XFree(data);
  if (pairs.empty()) return false;

  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    // A pair naming no property is refused without converting.
    if (pairs[i + 1] == None || !convert_single(requestor, pairs[i], pairs[i + 1])) {
      pairs[i + 1] = None;
    }
  }
  // The list written back as ATOM_PAIR tells the requestor which pairs failed.
  put_format32(requestor, property, atoms_.atom_pair, pairs);
  return true;
}

std::vector<Atom> SelectionOwner::offered_targets() const {
  // TEXT is offered but left out of data_targets, so a clipboard manager saves only the concrete
  // encodings.
  std::vector<Atom> targets{atoms_.targets, atoms_.timestamp, atoms_.multiple, atoms_.text};
  const auto data = data_targets();
  targets.insert(targets.end(), data.begin(), data.end());
  return targets;
}

// The targets that carry the text itself, as a clipboard manager should keep them.
std::vector<Atom> SelectionOwner::data_targets() const {
  std::vector<Atom> targets{atoms_.utf8_string, atoms_.text_plain_utf8};
  if (text_->latin1) targets.push_back(XA_STRING);
  return targets;
}

void SelectionOwner::put_bytes(Window requestor, Atom property, Atom type,
                               std::shared_ptr<const std::string> bytes) {
  // A value of exactly chunk_size bytes still fits one request; one byte more goes through INCR.
  if (bytes->size() > transfers_.chunk_size()) {
    transfers_.start(requestor, property, type, std::move(bytes));
    return;
  }
  XChangeProperty(display_.get(), requestor, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes->data()),
                  static_cast<int>(bytes->size()));
}

// Format-32 property data is an array of long in Xlib, which is what Atom and Time are.
void SelectionOwner::put_format32(Window requestor, Atom property, Atom type,
                                  const std::vector<unsigned long>& values) {
  XChangeProperty(display_.get(), requestor, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

}  // namespace lumastra::platform
