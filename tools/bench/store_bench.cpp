// morvat-store-bench [--dir DIR] [--rounds N]
//
// Opens a real store file in a fresh folder under DIR (default: the system temp folder),
// fills its outbox with 10,000 rows and times the store commands through the core dispatcher:
// enqueue of one sale (a batch of 3 inputs), claim of 50 items, update of one item and
// store_meta_get. Each figure is printed with p50 and p99 and its ratio to a bare fsync of a
// small file in the same folder, measured in the same run. Targets: every write command within
// 3x one fsync at p99; every read under 1 ms at p99.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/store/open_store.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_commands.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using morvat::Json;

constexpr const char* kBranch = "branch-1";
constexpr const char* kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct Figures {
  double p50_us = 0;
  double p99_us = 0;
};

// Times `op` over `rounds` rounds; `prepare` runs untimed before each round.
Figures measure(int rounds, const std::function<void(int)>& op,
                const std::function<void()>& prepare = {}) {
  std::vector<double> us;
  us.reserve(rounds);
  for (int i = 0; i < rounds; ++i) {
    if (prepare) prepare();
    const auto t0 = Clock::now();
    op(i);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))]; };
  return {at(0.50), at(0.99)};
}

Json input(const std::string& id, int line) {
  // A line of a sale as the page queues it: a few hundred bytes.
  return Json::parse(Json{{"command_id", id},
                          {"command_type", "order.add_line"},
                          {"schema_version", 1},
                          {"branch_id", kBranch},
                          {"device_id", kDevice},
                          {"aggregate_id", "order-" + id},
                          {"occurred_at", "2026-12-17T01:00:00.000Z"},
                          {"payload", {{"product_id", "p-" + std::to_string(line)},
                                       {"qty", 2},
                                       {"unit_price", "12.500"},
                                       {"note", std::string(160, 'n')}}},
                          {"wire_bytes", 420}}
                         .dump());
}

[[noreturn]] void fail(const std::string& what, const morvat::CoreError& e) {
  std::fprintf(stderr, "%s failed: %s\n", what.c_str(), e.message().c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = fs::temp_directory_path();
  int rounds = 300;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--dir") base = argv[i + 1];
    else if (flag == "--rounds") rounds = std::max(10, std::atoi(argv[i + 1]));
  }
  std::random_device rd;
  const fs::path dir = base / ("morvat-store-bench-" + std::to_string(rd()));
  fs::create_directories(dir);

  auto opened = morvat::open_store_file(dir, kBranch, kDevice, 1'000'000);
  if (!opened) fail("open", opened.error());
  morvat::DeviceStore& store = *opened->store;
  int64_t now = 1'700'000'000'000;
  auto run = [&](const char* command, const Json& args) {
    auto r = morvat::execute_store_command(store, command, args, now);
    if (!r) fail(command, r.error());
    return std::move(r).value();
  };

  // 10,000 rows: settled history with a pending tail.
  int next_id = 0;
  {
    for (int b = 0; b < 10'000 / 50; ++b) {
      Json inputs = Json::array();
      for (int j = 0; j < 50; ++j) inputs.push_back(input("seed-" + std::to_string(next_id++), j));
      auto r = morvat::execute_store_command(store, "store_outbox_enqueue_batch",
                                             Json{{"inputs", inputs}, {"now", ++now}}, now);
      if (!r) fail("seeding", r.error());
    }
  }
  morvat::sql::exec(store.db(), "UPDATE outbox SET status = 'accepted' WHERE seq < (SELECT MAX(seq) - 200 FROM outbox)");
  run("store_meta_set", Json{{"key", std::string("shift:") + kBranch}, {"value", {{"id", "s-1"}}}});

  // A bare fsync of a small file in the same folder.
  const fs::path probe = dir / "fsync-probe";
  const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  const std::string block(4096, 'f');
  const Figures fsync_fig = measure(rounds, [&](int) {
    if (::pwrite(fd, block.data(), block.size(), 0) < 0 || ::fsync(fd) != 0) std::exit(1);
  });
  ::close(fd);

  // The arguments are built before each round, untimed: the page's text arrives parsed.
  Json enqueue_args;
  const Figures enqueue = measure(
      rounds, [&](int) { run("store_outbox_enqueue_batch", enqueue_args); },
      [&, i = 0]() mutable {
        ++now;
        Json inputs = Json::array();
        for (int j = 0; j < 3; ++j) inputs.push_back(input("sale-" + std::to_string(i) + "-" + std::to_string(j), j));
        ++i;
        enqueue_args = Json{{"inputs", inputs}, {"now", now}};
      });
  const Figures claim = measure(
      rounds,
      [&](int) {
        ++now;
        const Json items = run("store_outbox_claim", Json::parse(Json{{"branch_id", kBranch},
                                                                      {"max_items", 50},
                                                                      {"max_bytes", 49152},
                                                                      {"now", now}}
                                                                     .dump()));
        if (items.size() != 50) std::exit(1);
      },
      // Untimed: the previous claim's items go back to pending, so every round claims 50.
      [&] { (void)morvat::sql::exec(store.db(), "UPDATE outbox SET status = 'pending' WHERE status = 'syncing'"); });
  const Figures update = measure(rounds, [&](int i) {
    run("store_outbox_update",
        Json{{"command_id", "sale-" + std::to_string(i) + "-0"},
             {"patch", {{"status", "accepted"}, {"last_error", nullptr}, {"result_code", "OK"}}}});
  });
  const Figures meta_get = measure(rounds, [&](int) {
    run("store_meta_get", Json{{"key", std::string("shift:") + kBranch}});
  });

  const int64_t rows = [&] {
    auto st = morvat::sql::Statement::prepare(store.db(), "SELECT COUNT(*) FROM outbox");
    (void)st->step();
    return *st->int64(0);
  }();
  std::printf("store bench: %s, %lld outbox rows, %d rounds each\n", dir.c_str(),
              static_cast<long long>(rows), rounds);
  std::printf("%-34s %10s %10s %12s %s\n", "operation", "p50 us", "p99 us", "p99/fsync", "target");
  auto line = [&](const char* name, const Figures& f, const char* target, bool met) {
    std::printf("%-34s %10.1f %10.1f %12.2f %s %s\n", name, f.p50_us, f.p99_us,
                f.p99_us / fsync_fig.p99_us, target, met ? "met" : "MISSED");
  };
  std::printf("%-34s %10.1f %10.1f %12.2f\n", "bare fsync (4 KiB, same folder)", fsync_fig.p50_us,
              fsync_fig.p99_us, 1.0);
  line("enqueue batch of 3 (one sale)", enqueue, "<= 3x fsync", enqueue.p99_us <= 3 * fsync_fig.p99_us);
  line("claim 50 items", claim, "<= 3x fsync", claim.p99_us <= 3 * fsync_fig.p99_us);
  line("update one item", update, "<= 3x fsync", update.p99_us <= 3 * fsync_fig.p99_us);
  line("store_meta_get", meta_get, "< 1000 us", meta_get.p99_us < 1000);

  opened->store.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
