/*
 * Shows the upload history as a virtual list on a Tk canvas. Every record gets a fixed-height slot
 * in the scroll region from the start, but a row's widgets are made only when sync_rows finds its
 * slot within one row of the view. One ListState, shared by every callback, holds the records, the
 * rows built so far and a queue of rows still waiting for a preview. Scroll and resize events go
 * through schedule_sync, so sync_rows runs at most once per loop turn. sync_rows builds rows,
 * build_row queues their previews, and next_preview loads those one at a time with a pause between
 * them.
 */
#include "ui/recent_upload_list.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include "image/open.hpp"
#include "tk/interp.hpp"
#include "tk/loop.hpp"
#include "tk/text_fit.hpp"
#include "ui/photo.hpp"
#include "ui/result_window.hpp"

namespace lumastra {

using namespace tk::literals;

// Scaled once, on the first call. The figures follow the struct's order: row height 68, preview 64
// by 48, padding 8, scroll step 16, button gap 6.
const RecentUploadsLayout& recent_uploads_layout() {
  static const RecentUploadsLayout layout{tk::scaled(68_px), tk::scaled(64_px), tk::scaled(48_px),
                                          tk::scaled(8_px),  tk::scaled(16_px), tk::scaled(6_px)};
  return layout;
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Font size 9 with padding of 10 by 4 pixels, against the defaults of 10 and 20 by 8.
constexpr ButtonSize kRowButton{9, 10_px, 4_px};
// Long enough for the toolkit to draw between two previews: a preview of a large photo holds
// the loop for a while.
constexpr auto kPreviewPause = 5ms;

// The widgets of a built row that change later: the preview gets its picture, the name and link
// are refitted, and fit_texts subtracts the buttons' requested widths.
struct Row {
  tk::Widget preview;
  tk::Widget name;
  tk::Widget link;
  tk::Widget copy;
  tk::Widget open;
};

// records and rows run in parallel, and rows[i] stays empty until row i comes near the view. width
// starts at 0, so the first sync always sizes the rows. sync_due and previewing allow at most one
// pending sync and one preview chain.
struct ListState {
  tk::Widget canvas;
  tk::Widget scrollbar;
  std::vector<UploadRecord> records;
  std::vector<std::optional<Row>> rows;
  std::deque<std::size_t> previews_due;
  fs::path upload_dir;
  RecentUploadActions actions;
  int width = 0;
  bool sync_due = false;
  bool previewing = false;
};
using State = std::shared_ptr<ListState>;

tk::Word name_font() { return {"Segoe UI", 10, "bold"}; }
tk::Word link_font() { return {"Consolas", 9}; }

// Null for a record with no flow and for any value outside the switch; recent_upload_info then
// shows the time alone.
const char* flow_label(std::optional<UploadFlow> flow) {
  if (!flow) return nullptr;
  switch (*flow) {
    case UploadFlow::single: return "Tek resim";
    case UploadFlow::bulk: return "Toplu yükleme";
    case UploadFlow::drop: return "Sürükle bırak";
    case UploadFlow::print_screen: return "Print Screen";
    case UploadFlow::tray_capture: return "Tray ekran görüntüsü";
  }
  return nullptr;
}

// The name and the link cut to the room that the preview and the buttons leave.
void fit_texts(const ListState& state, const Row& row, const UploadRecord& record) {
  // Example at 96 DPI: a 700-pixel list whose buttons ask for 90 and 60 pixels leaves 700 − 64 −
  // 24 − 6 − 90 − 60 − 8 = 448 pixels for each text.
  const RecentUploadsLayout& layout = recent_uploads_layout();
  const int room = state.width - layout.preview_width - 3 * layout.row_padding - recent_uploads_layout().button_gap -
                   row.copy.winfo_int("reqwidth") - row.open.winfo_int("reqwidth") - layout.row_padding;
  const tk::Interp& interp = state.canvas.interp();
  // A record without an original file name shows the server's name.
  const std::string& name = record.original_filename.empty() ? record.server_filename : record.original_filename;
  row.name.configure({{"-text", tk::fit_middle(interp, name_font(), name, room)}});
  row.link.configure({{"-text", tk::fit_middle(interp, link_font(), record.link, room)}});
}

// A local copy or kept screenshot is read only from the uploads folder: the history file
// is outside input, and a preview reads whatever file it names.
bool is_kept_picture(const fs::path& file, const fs::path& upload_dir) {
  // The error code keeps is_regular_file from throwing, so a file that cannot be checked counts as
  // absent. The folders are compared only after lexical normalisation.
  std::error_code error;
  return !file.empty() && file.parent_path().lexically_normal() == upload_dir.lexically_normal() &&
         fs::is_regular_file(file, error);
}

// Loads one queued preview per call, then schedules itself again. Once the canvas is gone or the
// queue is empty, it clears previewing so that a later sync_rows can start a new chain.
void next_preview(const State& state) {
  if (!state->canvas.exists() || state->previews_due.empty()) {
    state->previewing = false;
    return;
  }
  const std::size_t index = state->previews_due.front();
  state->previews_due.pop_front();
  const fs::path& file = state->records[index].local_copy;
  if (is_kept_picture(file, state->upload_dir)) {
    try {
      const RecentUploadsLayout& layout = recent_uploads_layout();
      const image::Rgba preview = image::thumbnail_file(file, layout.preview_width, layout.preview_height);
      // rows[index] is always set here, because build_row stores the row before it queues the
      // index.
      state->rows[index]->preview.configure({{"-image", photo_pixels(preview)}});
    } catch (const std::exception&) {
      // The placeholder stays: a copy the user edited or truncated is no failure of the list.
    }
  }
  // Scheduled whether or not a picture loaded, so one bad file never stops the rest.
  tk::after(kPreviewPause, [state] { next_preview(state); });
}

void build_row(const State& state, std::size_t index) {
  const RecentUploadsLayout& layout = recent_uploads_layout();
  const UploadRecord& record = state->records[index];
  // The row frame is a child of the canvas and is shown through a window item at y = index ×
  // row_height. At 96 DPI, row 3 starts at 204 and is 67 pixels tall.
  const tk::Widget row = state->canvas.frame("row_" + std::to_string(index), {{"-bg", "#ffffff"}});
  const tk::Widget box = row.frame("preview_box", {{"-bg", "#f8f9fa"}, {"-width", layout.preview_width},
                                                   {"-height", layout.preview_height}});
  // Keeps the box at the preview size instead of shrinking to the placeholder.
  box.pack_propagate(false);
  box.pack({{"-side", "left"}, {"-padx", {layout.row_padding, layout.row_padding}}});
  Row widgets;
  widgets.preview = box.label("preview", {{"-text", "📷"}, {"-font", {"Segoe UI", 16}}, {"-bg", "#f8f9fa"}, {"-fg", "#6c757d"}})
                        .pack({{"-fill", "both"}, {"-expand", true}});
  // The buttons are packed before the texts, so that a long text never squeezes them.
  widgets.open = row.button("open_btn", result_button("🌐 Aç", "#28a745", "#218838",
                                                      [state, link = record.link] { state->actions.open_link(link); }, kRowButton))
                     .pack({{"-side", "right"}, {"-padx", {0, layout.row_padding}}});
  widgets.copy = row.button("copy_btn", result_button("📋 Kopyala", "#0078d4", "#106ebe",
                                                      [state, link = record.link] { state->actions.copy_link(link); }, kRowButton))
                     .pack({{"-side", "right"}, {"-padx", {0, recent_uploads_layout().button_gap}}});
  const tk::Widget texts = row.frame("text_column", {{"-bg", "#ffffff"}}).pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", true}});
  widgets.name = texts.label("name_label", {{"-font", name_font()}, {"-bg", "#ffffff"}, {"-fg", "#212529"}, {"-anchor", "w"}})
                     .pack({{"-fill", "x"}});
  texts.label("info_label", {{"-text", recent_upload_info(record)}, {"-font", {"Segoe UI", 9}}, {"-bg", "#ffffff"}, {"-fg", "#6c757d"}, {"-anchor", "w"}})
      .pack({{"-fill", "x"}});
  widgets.link = texts.label("link_label", {{"-font", link_font()}, {"-bg", "#ffffff"}, {"-fg", "#0078d4"}, {"-anchor", "w"}})
                     .pack({{"-fill", "x"}});
  // One pixel of the list's grey between rows.
  state->canvas.call({"create", "window", 0, static_cast<long long>(index) * layout.row_height, "-window", row, "-anchor", "nw",
                      "-width", state->width, "-height", layout.row_height - 1, "-tags", "row"});
  // Runs after the buttons are packed, because their requested widths set the room.
  fit_texts(*state, widgets, record);
  state->rows[index] = widgets;
  state->previews_due.push_back(index);
}

// Parses a leading decimal number; text that starts with none gives 0. It reads both the canvasy
// result and the wheel's %D delta.
double number(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Builds the rows in view and one beyond each edge, and follows the list's width.
void sync_rows(const State& state) {
  const int width = state->canvas.winfo_int("width");
  // A width of 1 or less means the canvas is not laid out yet; its <Configure> brings another
  // sync.
  if (width <= 1) return;
  if (width != state->width) {
    state->width = width;
    // Every row window carries the tag row, so one call resizes them all. Their texts are refitted
    // because their room changed.
    state->canvas.call({"itemconfigure", "row", "-width", width});
    for (std::size_t i = 0; i < state->rows.size(); ++i)
      if (state->rows[i]) fit_texts(*state, *state->rows[i], state->records[i]);
  }
  const int row_height = recent_uploads_layout().row_height;
  const double top = number(state->canvas.call({"canvasy", 0}));
  // first and last reach one row beyond each edge. Example: with rows of 68, a top of 340 and a
  // 400-pixel canvas, first = 340/68 − 1 = 4 and last = 740/68 + 1 = 11 after truncation.
  const auto first = static_cast<std::size_t>(std::max(0.0, top / row_height - 1));
  const auto last = static_cast<std::size_t>((top + state->canvas.winfo_int("height")) / row_height + 1);
  // last can pass the end of the list; the size check stops there.
  for (std::size_t i = first; i <= last && i < state->records.size(); ++i)
    if (!state->rows[i]) build_row(state, i);
  // A running chain picks the new indices up from the queue, so a chain is started only when none
  // runs.
  if (!state->previewing && !state->previews_due.empty()) {
    state->previewing = true;
    tk::after(kPreviewPause, [state] { next_preview(state); });
  }
}

// Scrolling and resizing come in bursts: the rows follow once per turn of the loop.
void schedule_sync(const State& state) {
  if (state->sync_due) return;
  state->sync_due = true;
  // The flag is cleared before syncing, so requests made during the sync still schedule another
  // one.
  tk::after(0ms, [state] {
    state->sync_due = false;
    // The window may have closed before this turn came.
    if (state->canvas.exists()) sync_rows(state);
  });
}

// Bound on the whole window, so the wheel works wherever the pointer is. Buttons 4 and 5 are the
// X11 wheel, and only the sign of the %D delta picks the direction. Three units of scroll_step
// make 48 pixels at 96 DPI.
void bind_wheel(const tk::Widget& window, const tk::Widget& canvas) {
  const auto scroll = [canvas](int units) { canvas.call({"yview", "scroll", units, "units"}); };
  window.bind("<Button-4>", [scroll] { scroll(-3); });
  window.bind("<Button-5>", [scroll] { scroll(3); });
  window.bind("<MouseWheel>", {"%D"}, [scroll](const tk::Args& args) { scroll(number(args.at(0)) > 0 ? -3 : 3); });
}

}  // namespace

// A 19-character time in the form YYYY-MM-DDTHH:MM:SS is shown as DD.MM.YYYY HH:MM:SS; any other
// text is shown as stored.
std::string recent_upload_info(const UploadRecord& record) {
  const std::string& time = record.time;
  std::string when = time;
  if (time.size() == 19 && time[4] == '-' && time[7] == '-' && time[10] == 'T')
    when = time.substr(8, 2) + "." + time.substr(5, 2) + "." + time.substr(0, 4) + " " + time.substr(11);
  const char* flow = flow_label(record.flow);
  return flow ? when + " · " + flow : when;
}

void build_recent_upload_list(const tk::Widget& window, const tk::Widget& parent, std::vector<UploadRecord> newest_first,
                              fs::path upload_dir, RecentUploadActions actions) {
  const RecentUploadsLayout& layout = recent_uploads_layout();
  const tk::Widget list_frame = parent.frame("list_frame", {{"-bg", "#f8f9fa"}, {"-relief", "solid"}, {"-bd", 1}})
                                    .pack({{"-fill", "both"}, {"-expand", true}, {"-pady", {0_px, 15_px}}});
  // An empty history gets a message and no canvas, state or bindings.
  if (newest_first.empty()) {
    list_frame.label("empty_label", {{"-text", "Henüz yüklenen resim yok"}, {"-font", {"Segoe UI", 10}}, {"-bg", "#f8f9fa"}, {"-fg", "#6c757d"}})
        .pack({{"-expand", true}});
    return;
  }
  auto state = std::make_shared<ListState>();
  state->records = std::move(newest_first);
  state->rows.resize(state->records.size());
  state->upload_dir = std::move(upload_dir);
  state->actions = std::move(actions);
  // Example: 50 records at 68 pixels give a 3400-pixel region, so the scroll bar shows the whole
  // list before any row exists.
  const long long total_height = static_cast<long long>(state->records.size()) * layout.row_height;
  // The scroll bar first, so that it keeps its room whatever the window's width.
  state->scrollbar = list_frame.scrollbar("scrollbar", {{"-orient", "vertical"}, {"-command", {list_frame.child("list_canvas"), "yview"}}})
                         .pack({{"-side", "right"}, {"-fill", "y"}});
  state->canvas =
      list_frame
          .create("canvas", "list_canvas",
                  {{"-bg", "#f8f9fa"}, {"-bd", 0}, {"-highlightthickness", 0}, {"-yscrollincrement", layout.scroll_step},
                   {"-scrollregion", {0, 0, 0, total_height}},
                   {"-yscrollcommand", [state](const tk::Args& args) {
                      // Each view change, from a scroll or a resize, moves the bar and asks for a
                      // sync. Together with <Configure>, this drives every row build.
                      state->scrollbar.call({"set", args.at(0), args.at(1)});
                      schedule_sync(state);
                    }}})
          .pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
  state->canvas.bind("<Configure>", [state] { schedule_sync(state); });
  bind_wheel(window, state->canvas);
}

}  // namespace lumastra
