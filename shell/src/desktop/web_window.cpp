// The one translation unit of the shell that includes Qt WebEngine headers (each costs seconds
// to compile): the profile, the app scheme, the guarded page and the window's view.
#include "desktop/web_window.hpp"

#include <QBuffer>
#include <QCloseEvent>
#include <QColor>
#include <QFile>
#include <QList>
#include <QMap>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <utility>

#include "desktop/app_origin.hpp"
#include "desktop/asset_service.hpp"
#include "desktop/asset_table.hpp"
#include "desktop/bridge.hpp"
#include "desktop/kiosk_window.hpp"
#include "core/log.hpp"
#include "desktop/main_queue.hpp"

namespace morvat {

namespace {

constexpr const char* kAssetsTarget = "morvat_pos::desktop::assets";

// The canvas colour of the page (--surface-page), shown before the first paint.
const QColor kCanvas(247, 241, 232);

ParsedUrl parse(const QUrl& url, std::string& scheme, std::string& host) {
  scheme = url.scheme().toStdString();  // QUrl keeps schemes in lower case
  host = url.host().toStdString();
  ParsedUrl p{scheme, host, std::nullopt};
  // QUrl answers -1 when the URL names no port; the result then carries nullopt instead of a
  // number.
  if (url.port() != -1) p.port = url.port();
  return p;
}

bool url_is_app(const QUrl& url) {
  std::string scheme, host;
  return is_app_url(parse(url, scheme, host));
}

// Serves the app origin from the embedded table; runs on the main thread.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  // The table is kept by reference, so it must outlive this handler and with it the profile that
  // owns the handler.
  AssetSchemeHandler(const AssetTable& table, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), table_(table) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    // Anything but a GET to the app origin is denied before the path is looked at, so a POST to an
    // existing asset fails as well.
    if (!url_is_app(url) || job->requestMethod() != "GET") {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    AssetLog log{
        [](const std::string& l) { log_record(LogLevel::Debug, kAssetsTarget, l); },
        [](const std::string& l) { log_record(LogLevel::Error, kAssetsTarget, l); }};
    // The path goes on still percent-encoded and without query or fragment: "/a%20b.js?v=1" is
    // looked up as "/a%20b.js".
    std::string path = url.path(QUrl::FullyEncoded).toStdString();
    AssetReply reply;
    // This name is tested before the table, so an asset stored under the same path would not be
    // served.
    if (path == "/qwebchannel.js") {
      reply = channel_script();
    } else {
      reply = serve_asset(table_, path, log);
    }
    // The page sees a failed load for each status other than 200; the reply's own body and type,
    // such as the "not found" text, are dropped here.
    if (reply.status != 200) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The engine reads the buffer after this method has returned, so it can't live on the stack.
    // As a child of the job it stays until the job is destroyed and is freed with it.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(reply.body));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(reply.mime), buffer);
  }

 private:
  // The page half of QWebChannel, served from the app origin so that the policy's script-src
  // 'self' admits it.
  static AssetReply channel_script() {
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!f.open(QIODevice::ReadOnly)) return AssetReply{404, "text/plain", "not found"};
    return AssetReply{200, "text/javascript", f.readAll().toStdString()};
  }

  const AssetTable& table_;
};

// Page that keeps its main frame on the app origin and turns down feature and file system requests
// without asking the user. Both are answered in the constructor's connections, so a request is
// settled as soon as its signal arrives.
class GuardedPage : public QWebEnginePage {
 public:
  // `new_document` is told of every main-frame navigation let through: the page's document is
  // about to be replaced. (loadStarted is no such sign: it also comes for a navigation that is
  // then refused, and the page stays.)
  GuardedPage(QWebEngineProfile* profile, bool log_refusals, std::function<void()> new_document,
              QObject* parent)
      : QWebEnginePage(profile, parent), log_refusals_(log_refusals),
        new_document_(std::move(new_document)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
              setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
    if (!is_main_frame) return true;  // frames fall under the page's policy (default-src 'self')
    bool allowed = url_is_app(url);
    if (!allowed && log_refusals_) {
      log_warn(log_targets::kLifecycle,
               "blocked navigation of the main window to " + url.scheme().toStdString());
    }
    // Told before the answer goes back to the engine, so listeners drop the old document's state
    // before the new document can set up its own. A refused URL doesn't get here, because the
    // current document stays and its subscriptions still hold.
    if (allowed && new_document_) new_document_();
    return allowed;
  }

  // No page opens a window: links with a target and window.open get nothing.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  bool log_refusals_;
  std::function<void()> new_document_;
};

// Windows by label, without ownership. A QPointer turns null when its window is destroyed, so an
// entry left behind reads as no window and not as a dangling pointer. There is no lock, hence the
// main-thread rule.
QMap<QString, QPointer<WebWindow>>& registry() {
  static QMap<QString, QPointer<WebWindow>> windows;
  return windows;
}

// Windows taken out of the lookup by retire(). The list lets delete_retired_windows() reach those
// whose prints have not ended; entries of windows deleted in the meantime are null.
QList<QPointer<WebWindow>>& retired_windows() {
  static QList<QPointer<WebWindow>> windows;
  return windows;
}

}  // namespace

std::string web_engine_version() { return qWebEngineChromiumVersion(); }

void register_app_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(kAppScheme.data(), static_cast<int>(kAppScheme.size())));
  // Host syntax means that an app URL has a host but no port or user information. The scheme name
  // must be the one create_app_profile installs its handler for, or the requests would find no
  // handler.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile* create_app_profile(const std::string& storage_dir, const AssetTable& assets,
                                      QObject* parent) {
  auto* profile = new QWebEngineProfile(QStringLiteral("morvat"), parent);
  const QString dir = QString::fromStdString(storage_dir);
  profile->setPersistentStoragePath(dir);
  profile->setCachePath(dir + QStringLiteral("/cache"));
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  // Cookies are kept in memory and end with the process, unlike the page storage under
  // `storage_dir`.
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  // The profile doesn't take ownership of a handler by installing it; the parent given here is
  // what frees it together with the profile.
  profile->installUrlSchemeHandler(QByteArray(kAppScheme.data(), static_cast<int>(kAppScheme.size())),
                                   new AssetSchemeHandler(assets, profile));
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                   [](QWebEngineDownloadRequest* download) { download->cancel(); });
  return profile;
}

// Callers that include just the header see QWebEngineProfile as an incomplete type, and deleting
// through that would not run its destructor properly. Here the full type is known.
void delete_app_profile(QWebEngineProfile* profile) { delete profile; }

// Builds the view, then the guarded page, then the bridge and the channel that publishes it, and
// registers the window last. Nothing is loaded yet: load_page() is a separate call, so start
// scripts and listeners can be put in place before the first document.
WebWindow::WebWindow(WebWindowSpec spec, QWebEngineProfile* profile, DispatchFn dispatch)
    : spec_(std::move(spec)) {
  setWindowTitle(QString::fromStdString(spec_.title));
  setMinimumSize(spec_.min_width, spec_.min_height);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kCanvas);
  setPalette(pal);
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new QWebEngineView(this);
  // The page is a child of the view, and its callback uses this window, so the page must not
  // outlive the window; the destructor deletes it explicitly.
  auto* page = new GuardedPage(
      profile, spec_.log_blocked_navigation, [this] { emit pageReset(); }, view_);
  // The engine paints its own white background until the document has one; the same canvas colour
  // as the widget's avoids a flash while loading.
  page->setBackgroundColor(kCanvas);
  QWebEngineSettings* s = page->settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  view_->setPage(page);
  layout->addWidget(view_);

  // The bridge's check looks at the page's URL at the time it is asked, not at the time of
  // construction. The QPointer makes it answer false once the view is gone.
  QPointer<QWebEngineView> view(view_);
  bridge_ = new Bridge(
      spec_.label, [view] { return view && url_is_app(view->page()->url()); },
      std::move(dispatch), this);
  channel_ = new QWebChannel(this);
  // "bridge" is the name under which the page's script finds the object in the channel, so
  // renaming it here breaks the page's side.
  channel_->registerObject(QStringLiteral("bridge"), bridge_);
  page->setWebChannel(channel_);

  // A new document (reload, navigation let through; moves within the document, fragment or
  // history state, are none), or the renderer ended.
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus, int) { emit pageReset(); });
  // The subscriptions belong to the document that made them.
  connect(this, &WebWindow::pageReset, bridge_, &Bridge::forget_listeners);
  connect(bridge_, &Bridge::startedListening, this, &WebWindow::pageListening);

  // Inserting replaces an entry that already has this label: the older window lives on but can't
  // be found by label any more.
  registry().insert(QString::fromStdString(spec_.label), QPointer<WebWindow>(this));
}

WebWindow::~WebWindow() {
  // Deleting the page below can still run print callbacks while this object exists, so their
  // QPointer is not null yet. The flag makes them answer nullopt instead of working on a window
  // half torn down.
  closing_ = true;
  forget_window(this);
  // The page goes before the profile does, and before the channel it publishes. A print still
  // in flight hears of it as a window that went away.
  if (view_) delete view_->page();
}

// Call this before load_page(): a script inserted later takes effect from the next document on, so
// the first one could miss it.
void WebWindow::add_start_script(const QString& source) {
  QWebEngineScript script;
  script.setName(QStringLiteral("start"));
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The main world shares its globals with the page's own scripts; in an isolated world the page
  // would not see what the script defines.
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  view_->page()->scripts().insert(script);
}

void WebWindow::load_page() {
  // The slash is added here, so spec_.page has to come without one: "index.html" gives the origin
  // followed by "/index.html".
  view_->setUrl(QUrl(QString::fromUtf8(kAppOrigin.data(), static_cast<int>(kAppOrigin.size())) +
                     QStringLiteral("/") + QString::fromStdString(spec_.page)));
}

void WebWindow::emit_event(const std::string& name, const std::string& payload_json) {
  bridge_->deliver_event(name, payload_json);
}

void WebWindow::set_never_focused() {
  // Changing a window flag hides a window that is already visible, so this belongs before the
  // first show().
  setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  view_->setFocusPolicy(Qt::NoFocus);
}

bool WebWindow::page_listens(const std::string& name) const { return bridge_->listens(name); }

void WebWindow::print_to_pdf(double width_mm, double height_mm,
                             std::function<void(std::optional<std::string>)> done) {
  // Exactly this size: a fuzzy match would round to a standard page near it.
  const QPageSize size(QSizeF(width_mm, height_mm), QPageSize::Millimeter, QString(),
                       QPageSize::ExactMatch);
  const QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Millimeter);
  // Counted before the engine is asked, so a retire() that comes while the print runs leaves the
  // deletion to the callback below.
  ++prints_in_flight_;
  QPointer<WebWindow> self(this);
  view_->page()->printToPdf(
      [self, done = std::move(done)](const QByteArray& pdf) {
        if (!self || self->closing_) {
          done(std::nullopt);
          return;
        }
        // Lowered before `done` runs, so a caller that checks print_in_flight() from there no
        // longer sees this print counted.
        --self->prints_in_flight_;
        if (self->retired_) {
          // Whoever asked has given up on this print: its page goes nowhere.
          done(std::nullopt);
          // The last print to end deletes the window: retired with two in flight, the count goes
          // 2, 1, 0 and only the step to 0 schedules it. deleteLater waits for the event loop,
          // because the page is still inside its own callback here.
          if (!self->print_in_flight()) self->deleteLater();
          return;
        }
        done(std::string(pdf.constData(), static_cast<size_t>(pdf.size())));
      },
      layout);
}

// May be called again: the second call finds retired_ set and neither lists the window nor
// schedules its deletion twice.
void WebWindow::retire() {
  forget_window(this);
  if (retired_) return;
  retired_ = true;
  retired_windows().append(QPointer<WebWindow>(this));
  if (!print_in_flight()) deleteLater();
}

Status<std::string> WebWindow::set_kiosk(bool kiosk) {
  return apply_kiosk_to(*this, kiosk, QSize(spec_.min_width, spec_.min_height));
}

WindowGeometry WebWindow::geometry_state() const {
  // For a maximized or full-screen window this is the rectangle it returns to, so the
  // screen-filling size isn't saved as the normal one. If there is no valid one, the current
  // geometry serves.
  QRect r = normalGeometry();
  if (!r.isValid()) r = geometry();
  return WindowGeometry{r.x(), r.y(), r.width(), r.height(), isMaximized()};
}

// The rectangle is set first so that it becomes the size to restore to; maximizing afterwards is
// added to the state flags already present.
void WebWindow::apply_geometry_state(const WindowGeometry& g) {
  setGeometry(g.x, g.y, g.width, g.height);
  if (g.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void WebWindow::closeEvent(QCloseEvent* event) {
  // A spec without a `may_close` callback lets the window close at once.
  if (spec_.may_close && !spec_.may_close()) {
    event->ignore();
    return;
  }
  event->accept();
}

void forget_window(WebWindow* window) {
  auto& windows = registry();
  auto it = windows.find(QString::fromStdString(window->label()));
  // The entry goes only if it is this window's or dead. When a retired "print" window is destroyed
  // after a new one took the label, the new window's entry stays.
  if (it != windows.end() && (it.value() == window || it.value().isNull())) windows.erase(it);
}

void delete_retired_windows() {
  // The list is emptied before the deletions, so it holds no entries while the destructors run.
  // Deleting a null entry does nothing.
  const QList<QPointer<WebWindow>> windows = std::exchange(retired_windows(), {});
  for (const QPointer<WebWindow>& w : windows) delete w.data();
}

WebWindow* find_window(const std::string& label) {
  auto& windows = registry();
  auto it = windows.find(QString::fromStdString(label));
  // Null both for a label that was not registered and for one whose window has been destroyed.
  return it == windows.end() ? nullptr : it.value().data();
}

// The lookup happens when the queued task runs, not when it is posted, so a window created or
// replaced in between gets the event. True therefore means queued, not delivered. The task owns
// its texts, as the caller's may be gone by then.
bool post_event(const std::string& label, const std::string& name, std::string payload_json) {
  return MainQueue::post([label, name, payload = std::move(payload_json)] {
    if (WebWindow* w = find_window(label)) w->emit_event(name, payload);
  });
}

}  // namespace morvat
