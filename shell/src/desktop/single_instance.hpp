#pragma once
// One running program per app folder. The first start holds a lock file and listens on a
// local socket in the user's runtime folder; a later start hands its arguments and working
// folder to it over that socket and ends with status 0, but only once the running instance
// has answered that it took them (its main window came forward).
//
// An instance that is ending stops listening first (stop_listening) and answers no hand-over;
// its lock goes with its process. A later start that finds the lock held and no answer keeps
// trying both, the lock and the hand-over, until kInstanceWait has passed: it becomes the
// instance when the ending one is gone, or hands over to one that answers. A holder that does
// neither in that time (hung) is an error with a message, never a silent end.
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace morvat {

inline constexpr std::chrono::milliseconds kInstanceWait{20'000};

class SingleInstance : public QObject {
 public:
  // Called on the main thread with a later start's arguments and working folder; answers
  // whether this instance took them (false: it is ending).
  using Handler = std::function<bool(const QStringList& arguments, const QString& working_dir)>;

  // `key` names the instance (derived from the app folder).
  explicit SingleInstance(const QString& key);
  ~SingleInstance() override;

  enum class Claim {
    First,    // this process is the one instance; it now listens for later starts
    Second,   // another one runs and has taken the arguments
    Failed,   // the lock file cannot be made, or its holder neither ended nor answered
  };
  Claim claim(const QStringList& arguments, const QString& working_dir,
              std::chrono::milliseconds wait = kInstanceWait);
  QString error() const { return error_; }

  void set_handler(Handler handler) { handler_ = std::move(handler); }
  // No more hand-overs are taken (the instance is ending). Idempotent.
  void stop_listening();
  // Gives the lock up now (before the process replaces itself with a new program image).
  void release();

 private:
  // One attempt: connect, send, wait for the answer; true when the instance took them.
  bool hand_over(const QStringList& arguments, const QString& working_dir);
  void listen();

  QString lock_path_;
  QString socket_path_;
  QString error_;
  Handler handler_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

// The instance key of an app folder: the app identifier and a hash of the folder's path.
QString instance_key(const QString& app_folder);

}  // namespace morvat
