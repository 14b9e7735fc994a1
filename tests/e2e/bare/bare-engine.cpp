// The bare engine that scripts/bench-desktop.sh sets beside the terminal: one window loading one
// local page, nothing else. Built by the benchmark only; never shipped.
// Usage: bare-engine PAGE.html (DevTools: QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:PORT)
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1366, 768);
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argc > 1 ? argv[1] : "page.html")));
  view.show();
  return app.exec();
}
