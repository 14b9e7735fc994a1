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

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments,
                                            const QString& working_dir) {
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
  hand_over(arguments, working_dir);
  return Claim::Second;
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
        s->write("ok");
        s->flush();
        emit secondInstance(args, cwd);
      });
    }
  });
}

bool SingleInstance::hand_over(const QStringList& arguments, const QString& working_dir) {
  // The running instance may still be starting: try for a few seconds, then give up quietly
  // (the second start ends either way).
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 5000) {
    QLocalSocket s;
    s.connectToServer(socket_path_);
    if (s.waitForConnected(500)) {
      QByteArray msg;
      QDataStream out(&msg, QIODevice::WriteOnly);
      out << arguments << working_dir;
      s.write(msg);
      s.waitForBytesWritten(1000);
      s.waitForReadyRead(2000);
      return true;
    }
    QThread::msleep(100);
  }
  return false;
}

}  // namespace morvat
