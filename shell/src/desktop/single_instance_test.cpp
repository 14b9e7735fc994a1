// The single-instance hand-over between two claimants of one key in this process (the lock and
// the socket behave as between processes): a later start hands over only to an instance that
// takes the arguments, waits for one that is ending, and fails with a message, not silently,
// when the holder neither answers nor ends.
#include "desktop/single_instance.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>

namespace morvat {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstance, ALaterStartHandsOverOnlyWhenTakenAndWaitsForAnEndingInstance) {
  int argc = 1;
  char arg0[] = "single_instance_test";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  const QString key = instance_key(QStringLiteral("/srv/till-under-test"));

  SingleInstance first(key);
  ASSERT_EQ(first.claim({}, {}), SingleInstance::Claim::First);
  bool taking = true;
  QStringList handed;
  first.set_handler([&](const QStringList& args, const QString&) {
    handed = args;
    return taking;
  });

  // A later start on a thread of its own; this thread runs the first one's event loop and,
  // `after` into the wait, `meanwhile`.
  auto later = [&](std::chrono::milliseconds wait, std::chrono::milliseconds after = 0ms,
                   std::function<void()> meanwhile = {}) {
    auto claim = std::async(std::launch::async, [&key, wait] {
      SingleInstance s(key);
      const auto claimed = s.claim({QStringLiteral("--autostart")}, QStringLiteral("/"), wait);
      return std::make_pair(claimed, s.error());
    });
    const auto started = std::chrono::steady_clock::now();
    while (claim.wait_for(10ms) != std::future_status::ready) {
      app.processEvents();
      if (meanwhile && std::chrono::steady_clock::now() - started >= after) {
        meanwhile();
        meanwhile = {};
      }
    }
    return claim.get();
  };

  EXPECT_EQ(later(5s).first, SingleInstance::Claim::Second);
  EXPECT_EQ(handed, QStringList{QStringLiteral("--autostart")});

  // The main window's close was allowed: not taken, and the holder does not end in time.
  taking = false;
  auto [claimed, why] = later(400ms);
  EXPECT_EQ(claimed, SingleInstance::Claim::Failed);
  EXPECT_TRUE(why.contains(QStringLiteral("neither answers nor ends"))) << why.toStdString();

  // Ending: no more hand-overs, then the lock goes with the process; the later start takes it.
  first.stop_listening();
  EXPECT_EQ(later(10s, 300ms, [&] { first.release(); }).first, SingleInstance::Claim::First);
}

}  // namespace
}  // namespace morvat
