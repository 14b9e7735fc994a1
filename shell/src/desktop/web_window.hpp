#pragma once
// A window that shows one page of the app origin in a webview, with its guards:
//  - navigation stays on the app origin (main frame; a refusal of the main window is logged
//    with the URL's scheme alone);
//  - a page's request for a new window opens nothing and logs nothing;
//  - feature permissions (camera, location, notifications, ...) and downloads are refused;
//  - its own command bridge, whose calls carry the window's label.
// No Qt WebEngine header is included here: only web_window.cpp pays for them.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "desktop/call_route.hpp"
#include "desktop/window_state.hpp"

class QWebEngineProfile;
class QWebEngineView;
class QWebChannel;

namespace morvat {

class Bridge;
class AssetTable;

// The disk-backed profile "morvat" shared by every window: page storage (localStorage,
// IndexedDB, the device key) lives under `storage_dir` and survives restarts. It serves the
// app origin from `assets`. Owned by the caller; it must outlive every window.
// Registers the "morvat" scheme with the engine; before the application object exists.
void register_app_scheme();

QWebEngineProfile* create_app_profile(const std::string& storage_dir, const AssetTable& assets,
                                      QObject* parent);

// The version of the Chromium inside the web engine, as the engine reports it.
std::string web_engine_version();

// Deletes the profile after every page that used it is gone.
void delete_app_profile(QWebEngineProfile* profile);

struct WebWindowSpec {
  std::string label;         // "main", "print"
  std::string page;          // app path of the page: "index.html"
  bool log_blocked_navigation = false;
  // The smallest size of the window when it is not in kiosk mode.
  int min_width = 0, min_height = 0;
  // Asked when the window is about to close; false keeps it open.
  std::function<bool()> may_close;
  std::string title = "Morvat POS";
};

class WebWindow : public QWidget {
  Q_OBJECT
 public:
  WebWindow(WebWindowSpec spec, QWebEngineProfile* profile, DispatchFn dispatch);
  ~WebWindow() override;

  const std::string& label() const { return spec_.label; }
  QWebEngineView* view() const { return view_; }

  // Starts loading the window's page.
  void load_page();
  // A script that runs at the start of every document of this window, before the page's own.
  void add_start_script(const QString& source);
  // Delivers an event to this window's page (main thread).
  void emit_event(const std::string& name, const std::string& payload_json);
  // Whether the window's page (its current document) listens to the event `name` now.
  bool page_listens(const std::string& name) const;

  // Prints the page as it is laid out to a PDF of pages `width_mm` x `height_mm`, portrait,
  // without margins; print media rules apply. `done` is called once on the main thread: the
  // PDF's bytes, an empty text when the engine made none, or none when the window went away
  // first. The print is in flight until then.
  void print_to_pdf(double width_mm, double height_mm,
                    std::function<void(std::optional<std::string>)> done);
  bool print_in_flight() const { return prints_in_flight_ > 0; }

  // Takes the window out of the lookup by label for good and deletes it once no print of its
  // page is in flight: the engine may bring the program down when a page goes under its
  // print. A print that ends after this is answered as if the window had gone.
  void retire();

  // Neither the window nor its webview ever takes the focus.
  void set_never_focused();

  // Full screen and not resizable (true), or windowed and resizable (false).
  Status<std::string> set_kiosk(bool kiosk);

  // Size, position (of the restored window) and maximized state.
  WindowGeometry geometry_state() const;
  void apply_geometry_state(const WindowGeometry& g);

 signals:
  // The page starts a new document or its render process ended: whatever the page had told
  // the shell about its own state is void.
  void pageReset();
  // The page's first subscription to the event `name`.
  void pageListening(const QString& name);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  WebWindowSpec spec_;
  QWebEngineView* view_ = nullptr;
  QWebChannel* channel_ = nullptr;
  Bridge* bridge_ = nullptr;
  int prints_in_flight_ = 0;
  bool closing_ = false;  // set when the window is being destroyed
  bool retired_ = false;  // out of the lookup, deleted when its last print ends
};

// The windows by label (main thread only).
WebWindow* find_window(const std::string& label);
// Takes the window out of the lookup by label, so that another one may take its label.
void forget_window(WebWindow* window);
// Deletes the retired windows still waiting for their prints (at exit, before the profile
// goes: every page must be gone by then).
void delete_retired_windows();
// Delivers an event to the window `label` from any thread; false when the shell is shutting
// down. A window that does not exist (yet or any more) gets nothing.
bool post_event(const std::string& label, const std::string& name, std::string payload_json);

}  // namespace morvat
