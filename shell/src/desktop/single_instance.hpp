#pragma once
// One running program per app folder. The first start holds a lock file and listens on a
// local socket in the user's runtime folder; a later start hands its arguments and working
// folder to it over that socket and ends with status 0.
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace morvat {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `key` names the instance (derived from the app folder).
  explicit SingleInstance(const QString& key);
  ~SingleInstance() override;

  enum class Claim {
    First,    // this process is the one instance; it now listens for later starts
    Second,   // another one runs and has been handed the arguments (as far as it answered)
    Failed,   // the lock file cannot be made (see error())
  };
  Claim claim(const QStringList& arguments, const QString& working_dir);
  QString error() const { return error_; }

 signals:
  // A later start reached this instance (main thread).
  void secondInstance(const QStringList& arguments, const QString& working_dir);

 private:
  bool hand_over(const QStringList& arguments, const QString& working_dir);
  void listen();

  QString lock_path_;
  QString socket_path_;
  QString error_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

// The instance key of an app folder: the app identifier and a hash of the folder's path.
QString instance_key(const QString& app_folder);

}  // namespace morvat
