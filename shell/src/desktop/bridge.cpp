/*
 * Turns a page's text and binary calls into PageCall values and returns the answers as Qt signals.
 * Both kinds meet in route(), which checks the origin at call time and passes on a responder that
 * may run on another thread. Event subscriptions are separate: a count per name, which listens()
 * reads.
 */
#include "desktop/bridge.hpp"

#include <QByteArray>
#include <QPointer>

#include "desktop/main_queue.hpp"

namespace morvat {

Bridge::Bridge(std::string label, std::function<bool()> on_app_origin, DispatchFn dispatch,
               QObject* parent)
    : QObject(parent), label_(std::move(label)), on_app_origin_(std::move(on_app_origin)),
      dispatch_(std::move(dispatch)) {}

void Bridge::invoke(double id, const QString& name, const QString& args) {
  route(id, name, CallBody::json(args.toStdString()));
}

void Bridge::invokeBinary(double id, const QString& name, const QString& base64) {
  QByteArray raw = QByteArray::fromBase64(base64.toLatin1());
  // The explicit size keeps zero bytes inside the decoded data.
  route(id, name, CallBody::bytes(std::string(raw.constData(), static_cast<size_t>(raw.size()))));
}

void Bridge::route(double id, const QString& name, CallBody body) {
  QPointer<Bridge> self(this);
  // Answers may come from a pool thread; the page hears them on the main thread. A window
  // that is gone by then gets nothing.
  Responder respond = [self, id](bool ok, std::string text) {
    MainQueue::post([self, id, ok, text = std::move(text)] {
      // Tested inside the queued task, since the bridge can be destroyed between the post and the
      // run.
      if (self) emit self->answered(id, ok, QString::fromStdString(text));
    });
  };
  PageCall call{name.toStdString(), std::move(body), label_, std::move(respond)};
  route_page_call(on_app_origin_ && on_app_origin_(), std::move(call), dispatch_);
}

void Bridge::listen(const QString& name) {
  if (!on_app_origin_ || !on_app_origin_()) return;
  // A new name counts from 0, so two listens in a row emit only once.
  if (++listeners_[name.toStdString()] == 1) emit startedListening(name);
}

void Bridge::unlisten(const QString& name) {
  auto it = listeners_.find(name.toStdString());
  if (it == listeners_.end()) return;
  // Erasing at zero lets listens() test presence alone.
  if (--it->second == 0) listeners_.erase(it);
}

bool Bridge::listens(const std::string& name) const { return listeners_.count(name) != 0; }

void Bridge::forget_listeners() { listeners_.clear(); }

void Bridge::deliver_event(const std::string& name, const std::string& payload_json) {
  emit event(QString::fromStdString(name), QString::fromStdString(payload_json));
}

}  // namespace morvat
