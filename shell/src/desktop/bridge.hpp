#pragma once
// The native half of one window's command bridge, published on the window's QWebChannel as
// "bridge". JSON travels as text both ways (never as QJsonObject/QVariantMap, which reorder
// members and drop duplicates).
//
// Page -> native: invoke(id, name, argsJson) or invokeBinary(id, name, base64);
//                 listen(name) / unlisten(name): the page starts or ends one subscription to
//                 an event (bridge messages, not commands; only from a page on the app origin).
// Native -> page: answered(id, ok, json) settles the page's promise with id exactly once;
//                 event(name, payloadJson) delivers an event addressed to this window.
//
// The subscriptions are counted per event name for the document that made them: a new
// document (reload, navigation) or a renderer that ended starts again from none
// (forget_listeners).
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "desktop/call_route.hpp"

namespace morvat {

class Bridge : public QObject {
  Q_OBJECT
 public:
  // `on_app_origin` tells whether the window's page is on the app origin right now.
  Bridge(std::string label, std::function<bool()> on_app_origin, DispatchFn dispatch,
         QObject* parent = nullptr);

  const std::string& label() const { return label_; }

  Q_INVOKABLE void invoke(double id, const QString& name, const QString& args);
  Q_INVOKABLE void invokeBinary(double id, const QString& name, const QString& base64);
  Q_INVOKABLE void listen(const QString& name);
  Q_INVOKABLE void unlisten(const QString& name);

  // Main thread only.
  void deliver_event(const std::string& name, const std::string& payload_json);
  // Whether the page has a subscription to `name` now.
  bool listens(const std::string& name) const;
  // The page's document is gone: none of its subscriptions holds any more.
  void forget_listeners();

 signals:
  void answered(double id, bool ok, const QString& json);
  void event(const QString& name, const QString& payload);
  // The page's first subscription to `name` (after none).
  void startedListening(const QString& name);

 private:
  void route(double id, const QString& name, CallBody body);

  std::string label_;
  std::function<bool()> on_app_origin_;
  DispatchFn dispatch_;
  std::map<std::string, int> listeners_;  // event name -> subscriptions, never 0
};

}  // namespace morvat
