// morvat-store-bench [--dir DIR] [--rows N] [--rounds N]
//
// Opens a real store file in a fresh folder under DIR (default: the system temp folder) and
// times the store commands through the core dispatcher on an outbox of N rows (default 10,000)
// in the state a till that has been syncing for a while leaves: nearly every entry accepted,
// a few rejected or in conflict, a short pending tail.
//
// The measured part replays what the till does, round after round, on that warm file:
//   - the cashier rings up 17 sales, each queued as one batch of 3 inputs (enqueue);
//   - the synchronisation worker claims 50 entries (claim), then records each outcome with one
//     update (update): accepted in most rounds, back to pending with an error text in every
//     tenth round (the push failed, the entries wait for the next claim);
//   - the page reads a meta value (store_meta_get) and an entry (store_outbox_get);
//   - one receipt is printed on the cashier's request (print_enqueue_manual) and one sale's
//     automatic receipt gets its receipt (print_attach_receipt, after an untimed
//     print_enqueue_auto); the print worker claims each and records it printed (claim, record).
// The outbox grows by 51 rows a round, so the pending tail stays long enough for every claim
// to take 50. Checkpoints of the write-ahead log fall on whichever command crosses the
// threshold, as they do in the field, and count in that command's figure.
//
// A bare fsync of a 4 KiB write to a small file in the same folder is measured between the
// commands of every round, so it sees the same disk in the same state. Each figure is printed
// with p50, p99 and its worst sample, and the ratio of its p99 to the fsync's p99. Targets: every write command within 3x
// one fsync at p99; every read under 1 ms at p99. Exits 1 if a command fails, 0 otherwise
// (a missed target is printed, not an exit status).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/store/open_store.hpp"
#include "core/store/print_commands.hpp"
#include "core/store/print_queue.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_commands.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using morvat::Json;

constexpr const char* kBranch = "branch-1";
constexpr const char* kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr int kSalesPerRound = 17;
constexpr int kClaimItems = 50;

struct Samples {
  std::vector<double> us;
  double at(double q) {
    std::sort(us.begin(), us.end());
    return us.empty() ? 0 : us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))];
  }
};

template <typename F>
void timed(Samples& s, F&& op) {
  const auto t0 = Clock::now();
  op();
  s.us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
}

// One input of a sale as the page queues it: a few hundred bytes.
Json sale_input(const std::string& id, int line) {
  return Json{{"command_id", id},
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
              {"wire_bytes", 420}};
}

// Arguments as the bridge hands them over: the page's text parsed into a fresh value (so a
// non-negative number reads as unsigned, as it does from the page). Built untimed.
Json from_page(const Json& args) { return Json::parse(args.dump()); }

Json sale_args(int sale, int64_t now) {
  Json inputs = Json::array();
  for (int j = 0; j < 3; ++j) {
    inputs.push_back(sale_input("sale-" + std::to_string(sale) + "-" + std::to_string(j), j));
  }
  return from_page(Json{{"inputs", inputs}, {"now", now}});
}

[[noreturn]] void fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s failed: %s\n", what.c_str(), why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = fs::temp_directory_path();
  int rounds = 200;
  int seed_rows = 10'000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--dir") base = argv[i + 1];
    else if (flag == "--rounds") rounds = std::max(10, std::atoi(argv[i + 1]));
    else if (flag == "--rows") seed_rows = std::max(100, std::atoi(argv[i + 1]));
    else fail("arguments", "unknown flag " + flag);
  }
  std::random_device rd;
  const fs::path dir = base / ("morvat-store-bench-" + std::to_string(rd()));
  fs::create_directories(dir);

  int64_t now = 1'700'000'000'000;
  auto opened = morvat::open_store_file(dir, kBranch, kDevice, now);
  if (!opened) fail("open", opened.error().message());
  morvat::DeviceStore& store = *opened->store;
  auto run = [&](const char* command, Json args) {
    auto r = morvat::execute_store_command(store, command, std::move(args), now);
    if (!r) fail(command, r.error().message());
    return std::move(r).value();
  };

  // The history: sales queued one by one, then settled (untimed, in one statement). A few
  // entries were refused by the back end; the last ones are still pending.
  int sale = 0;
  while (sale * 3 < seed_rows) run("store_outbox_enqueue_batch", sale_args(sale++, ++now));
  if (auto r = morvat::sql::exec(
          store.db(),
          "UPDATE outbox SET status = CASE WHEN seq % 997 = 0 THEN 'rejected' WHEN seq % 1009 = 0 "
          "THEN 'conflict' ELSE 'accepted' END, attempts = 1, claimed_at = seq, result_code = 'OK' "
          "WHERE seq < (SELECT MAX(seq) - 30 FROM outbox)");
      !r) {
    fail("settling the history", r.error().message);
  }
  run("store_meta_set", Json{{"key", std::string("shift:") + kBranch}, {"value", {{"id", "s-1"}}}});
  // A warm file: the whole outbox read once.
  (void)run("store_outbox_list", Json{{"branch_id", kBranch}});

  const fs::path probe = dir / "fsync-probe";
  const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) fail("fsync probe", "cannot create " + probe.string());
  const std::string block(4096, 'f');
  auto bare_fsync = [&] {
    if (::pwrite(fd, block.data(), block.size(), 0) < 0 || ::fsync(fd) != 0) fail("fsync probe", "write");
  };

  // The print commands at the connection level, as their bodies run them under the store lock.
  sqlite3* db = store.db();
  const morvat::StoreIdentity identity{kBranch, kDevice};
  const morvat::PrinterChoice till{std::string("Till"), morvat::Paper::Mm80};
  // A receipt payload of a few kilobytes, as the page sends one.
  const Json receipt = from_page({{"receipt", {{"id", "r"}, {"content", std::string(2400, 'c')}}},
                                  {"orders", Json::array({{{"lines", Json::array()}}})},
                                  {"branchName", "Branch"}, {"footer", ""}, {"copies", 1},
                                  {"source", "sale"}, {"deviceId", nullptr}});
  auto job_id = [](int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "6f1c2a34-0000-4000-8000-%012d", n);
    return std::string(buf);
  };
  auto must = [](const char* what, const auto& r) {
    if (!r) fail(what, r.error().message());
  };
  int print_n = 0;

  Samples fsync_s, enqueue_s, claim_s, update_s, meta_get_s, get_s;
  Samples manual_s, attach_s, print_claim_s, print_record_s;
  for (int round = 0; round < rounds; ++round) {
    {
      const morvat::ManualArgs manual{job_id(++print_n), "receipt-" + std::to_string(print_n), 1, receipt};
      timed(manual_s, [&] { must("print_enqueue_manual", enqueue_manual_job(db, identity, manual, till, ++now)); });
      timed(fsync_s, bare_fsync);
      const std::string auto_id = job_id(++print_n);
      must("print_enqueue_auto",
           enqueue_auto_job(db, identity, {auto_id, "settlement-" + std::to_string(print_n), 1, receipt}, till, ++now));
      const morvat::AttachArgs attach{auto_id, "receipt-" + std::to_string(print_n), receipt, true};
      timed(attach_s, [&] { must("print_attach_receipt", attach_receipt(db, attach, ++now)); });
      timed(fsync_s, bare_fsync);
      for (int k = 0; k < 2; ++k) {
        std::string claimed_id;
        timed(print_claim_s, [&] {
          auto claimed = morvat::claim_next_print_job_at(db, ++now);
          must("print claim", claimed);
          if (!*claimed) fail("print claim", "no queued job");
          claimed_id = (*claimed)->id;
        });
        timed(print_record_s, [&] {
          must("print record", morvat::record_print_outcome_at(db, claimed_id, morvat::AttemptPrinted{}, ++now));
        });
      }
    }

    for (int k = 0; k < kSalesPerRound; ++k) {
      Json args = sale_args(sale++, ++now);
      timed(enqueue_s, [&] { run("store_outbox_enqueue_batch", std::move(args)); });
      timed(fsync_s, bare_fsync);
    }
    ++now;
    Json claim_args =
        from_page({{"branch_id", kBranch}, {"max_items", kClaimItems}, {"max_bytes", 49152}, {"now", now}});
    Json claimed;
    timed(claim_s, [&] { claimed = run("store_outbox_claim", std::move(claim_args)); });
    if (claimed.size() != kClaimItems) {
      fail("claim", "took " + std::to_string(claimed.size()) + " entries, expected " + std::to_string(kClaimItems));
    }
    const bool push_failed = round % 10 == 9;
    for (const Json& item : claimed) {
      Json patch = push_failed ? Json{{"status", "pending"}, {"last_error", "network unreachable"}}
                               : Json{{"status", "accepted"}, {"last_error", nullptr}, {"result_code", "OK"}};
      Json args = from_page({{"command_id", item["command_id"]}, {"patch", std::move(patch)}});
      timed(update_s, [&] { run("store_outbox_update", std::move(args)); });
    }
    for (int k = 0; k < 5; ++k) {
      Json meta_args = from_page({{"key", std::string("shift:") + kBranch}});
      timed(meta_get_s, [&] { run("store_meta_get", std::move(meta_args)); });
      Json get_args = from_page({{"command_id", "sale-" + std::to_string((sale * 7 + k * 131) % sale) + "-1"}});
      timed(get_s, [&] {
        if (run("store_outbox_get", std::move(get_args)).is_null()) fail("store_outbox_get", "no entry");
      });
    }
  }
  ::close(fd);

  const int64_t rows = [&] {
    auto st = morvat::sql::Statement::prepare(store.db(), "SELECT COUNT(*) FROM outbox");
    (void)st->step();
    return *st->int64(0);
  }();
  const double fsync_p99 = fsync_s.at(0.99);
  std::printf("store bench: %s, %d outbox rows at the start, %lld at the end, %d rounds\n", dir.c_str(),
              seed_rows, static_cast<long long>(rows), rounds);
  std::printf("%-34s %8s %10s %10s %10s %10s  %s\n", "operation", "samples", "p50 us", "p99 us", "max us",
              "p99/fsync", "target");
  std::printf("%-34s %8zu %10.1f %10.1f %10.1f %10.2f\n", "bare fsync (4 KiB, same folder)",
              fsync_s.us.size(), fsync_s.at(0.5), fsync_p99, fsync_s.at(1.0), 1.0);
  auto line = [&](const char* name, Samples& s, bool write) {
    const double p99 = s.at(0.99);
    const bool met = write ? p99 <= 3 * fsync_p99 : p99 < 1000;
    std::printf("%-34s %8zu %10.1f %10.1f %10.1f %10.2f  %s %s\n", name, s.us.size(), s.at(0.5), p99,
                s.at(1.0), p99 / fsync_p99, write ? "<= 3x fsync" : "< 1000 us", met ? "met" : "MISSED");
  };
  line("enqueue batch of 3 (one sale)", enqueue_s, true);
  line("claim 50 items", claim_s, true);
  line("update one item", update_s, true);
  line("store_meta_get", meta_get_s, false);
  line("store_outbox_get", get_s, false);
  line("print_enqueue_manual", manual_s, true);
  line("print_attach_receipt", attach_s, true);
  line("print worker: claim", print_claim_s, true);
  line("print worker: record outcome", print_record_s, true);

  opened->store.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
