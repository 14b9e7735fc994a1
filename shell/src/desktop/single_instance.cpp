#include "desktop/single_instance.hpp"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace morvat {

namespace {

QString runtime_dir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir;
}

}  // namespace

QString instance_key(const QString& app_folder) {
  QByteArray h = QCryptographicHash::hash(QDir::cleanPath(app_folder).toUtf8(),
                                          QCryptographicHash::Sha256);
  return QStringLiteral("com.morvat.pos-") + QString::fromLatin1(h.toHex().left(16));
}

SingleInstance::SingleInstance(const QString& key)
    : lock_path_(runtime_dir() + QLatin1Char('/') + key + QStringLiteral(".lock")),
      socket_path_(runtime_dir() + QLatin1Char('/') + key + QStringLiteral(".sock")) {}

SingleInstance::~SingleInstance() { stop_listening(); }

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments,
                                            const QString& working_dir,
                                            std::chrono::milliseconds wait) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    lock_ = std::make_unique<QLockFile>(lock_path_);
    // A lock whose holder is no longer alive is taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
      listen();
      return Claim::First;
    }
    QLockFile::LockError why = lock_->error();
    lock_.reset();
    if (why != QLockFile::LockFailedError) {
      // Not held by anyone: the file cannot be made. Ending quietly here would look like a
      // second start while no terminal runs at all.
      error_ = QStringLiteral("the instance lock %1 cannot be made").arg(lock_path_);
      return Claim::Failed;
    }
    // Held: a running instance answers; one that is still starting or already ending does not.
    if (hand_over(arguments, working_dir)) return Claim::Second;
    if (timer.elapsed() >= wait.count()) break;
    QThread::msleep(100);
  }
  error_ = QStringLiteral("another Morvat POS holds %1 but neither answers nor ends").arg(lock_path_);
  return Claim::Failed;
}

void SingleInstance::stop_listening() {
  if (!server_) return;
  server_->close();  // the socket file goes with it: later starts find nobody to hand over to
  delete server_;
  server_ = nullptr;
}

void SingleInstance::release() {
  stop_listening();
  if (lock_) lock_->unlock();
}

void SingleInstance::listen() {
  QLocalServer::removeServer(socket_path_);  // a socket left by a crashed instance
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->listen(socket_path_);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, s, [this, s] {
        QDataStream in(s);
        in.startTransaction();
        QStringList args;
        QString cwd;
        in >> args >> cwd;
        if (!in.commitTransaction()) return;  // wait for the rest
        // Answered only when taken: an ending instance leaves the later start waiting for it.
        if (handler_ && handler_(args, cwd)) {
          s->write("ok");
          s->flush();
        } else {
          s->disconnectFromServer();
        }
      });
    }
  });
}

bool SingleInstance::hand_over(const QStringList& arguments, const QString& working_dir) {
  QLocalSocket s;
  s.connectToServer(socket_path_);
  if (!s.waitForConnected(500)) return false;
  QByteArray msg;
  QDataStream out(&msg, QIODevice::WriteOnly);
  out << arguments << working_dir;
  s.write(msg);
  if (!s.waitForBytesWritten(1000)) return false;
  QByteArray answer;
  QElapsedTimer timer;
  timer.start();
  while (answer.size() < 2 && timer.elapsed() < 2000 && s.state() == QLocalSocket::ConnectedState) {
    if (s.waitForReadyRead(static_cast<int>(2000 - timer.elapsed()))) answer += s.readAll();
  }
  answer += s.readAll();
  return answer.startsWith("ok");
}

}  // namespace morvat
