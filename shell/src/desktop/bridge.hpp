#pragma once
// The native half of one window's command bridge, published on the window's QWebChannel as
// "bridge". JSON travels as text both ways (never as QJsonObject/QVariantMap, which reorder
// members and drop duplicates).
//
// Page -> native: invoke(id, name, argsJson) or invokeBinary(id, name, base64).
// Native -> page: answered(id, ok, json) settles the page's promise with id exactly once;
//                 event(name, payloadJson) delivers an event addressed to this window.
#include <QObject>
#include <QString>
#include <functional>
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

  // Main thread only.
  void deliver_event(const std::string& name, const std::string& payload_json);

 signals:
  void answered(double id, bool ok, const QString& json);
  void event(const QString& name, const QString& payload);

 private:
  void route(double id, const QString& name, CallBody body);

  std::string label_;
  std::function<bool()> on_app_origin_;
  DispatchFn dispatch_;
};

}  // namespace morvat
