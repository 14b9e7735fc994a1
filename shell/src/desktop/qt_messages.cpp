/*
 * Turns Qt's messages into records of the shell's log: handle picks the level and target, and
 * route_qt_messages_to_log installs it for the whole process.
 */
#include "desktop/qt_messages.hpp"

#include <QString>
#include <QtGlobal>
#include <string>

#include "core/log.hpp"
#include "logging.hpp"

namespace morvat {

namespace {

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  LogLevel level = LogLevel::Info;
  switch (type) {
    case QtDebugMsg: level = LogLevel::Debug; break;
    case QtInfoMsg: level = LogLevel::Info; break;
    case QtWarningMsg: level = LogLevel::Warn; break;
    // Fatal shares the error level; Qt aborts the process after the handler returns from it.
    case QtCriticalMsg:
    case QtFatalMsg: level = LogLevel::Error; break;
  }
  const char* category = context.category && *context.category ? context.category : "default";
  log_library_record(level, category, message.toStdString());
}

}  // namespace

void route_qt_messages_to_log() { qInstallMessageHandler(handle); }

}  // namespace morvat
