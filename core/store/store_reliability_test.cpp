// Reliability of the store file: a process killed in the middle of a burst of writes, and a
// full disk. Every multi-statement write takes full effect or none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "core/store/outbox.hpp"
#include "core/store/print_queue.hpp"
#include "core/store/store_commands.hpp"
#include "core/store/meta.hpp"
#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;

// A child process that runs `body` with the write end of a pipe (it never returns: the test
// kills it); the parent gets its pid and the read end as a stream of report lines.
struct Child {
  pid_t pid = -1;
  FILE* reports = nullptr;
};
template <typename Body>
Child spawn_reporting_child(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    _exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, ::fdopen(fds[0], "r")};
}
using S = PrintJobStatus;

std::string job_id(int n) { return testing::print_job_id(n); }

NewPrintJob manual_job(int n, std::string payload = "{}") {
  NewPrintJob j;
  j.id = job_id(n);
  j.kind = PrintJobKind::Manual;
  j.receipt_id = "r-" + std::to_string(n);
  j.payload = std::move(payload);
  return j;
}

// The child: queues, claims and completes jobs in a loop, reporting each committed step on
// `out` as "I n", "P n" or "D n". It is killed from outside; it never returns.
[[noreturn]] void write_jobs_until_killed(const fs::path& folder, int first, int out) {
  auto opened = open_store_file(folder, testing::kBranch, testing::kDevice, 1000);
  if (!opened) _exit(3);
  sqlite3* db = opened->store->db();
  auto report = [&](char what, int n) {
    const std::string line = std::string(1, what) + " " + std::to_string(n) + "\n";
    if (::write(out, line.data(), line.size()) < 0) _exit(4);
  };
  for (int n = first;; ++n) {
    const int64_t now = 2000 + n;
    if (!insert_print_job(db, {testing::kBranch, testing::kDevice}, manual_job(n), now)) _exit(5);
    report('I', n);
    if (n % 3 != 0) continue;
    auto claimed = claim_next_print_job_at(db, now);
    if (!claimed || !*claimed) _exit(6);
    report('P', std::stoi((*claimed)->id.substr(24)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // "printing"
    if (!record_print_outcome_at(db, (*claimed)->id, AttemptPrinted{}, now)) _exit(7);
    report('D', std::stoi((*claimed)->id.substr(24)));
  }
}

TEST(StoreReliability, AKilledWriterLosesNoCommittedJobAndLeavesNoneHalfPrinting) {
  testing::TempFolder tmp;
  std::mt19937 gen(12345);
  int next_id = 1;
  std::set<int> committed;
  int ambiguous_rounds = 0;
  for (int round = 0; round < 6; ++round) {
    const Child child = spawn_reporting_child([&](int out) { write_jobs_until_killed(tmp.path(), next_id, out); });
    ASSERT_GE(child.pid, 0);
    const pid_t pid = child.pid;
    // Even rounds: kill as soon as a job is reported printing (a job the child finished before the
    // kill reached it is simply printed). Odd rounds: at a random moment.
    const bool at_printing = round % 2 == 0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::uniform_int_distribution<>(5, 60)(gen));
    std::string buffer;
    std::optional<int> printing;
    int max_seen = next_id - 1;
    FILE* in = child.reports;
    char line[64];
    // Reads one report; answers what it was.
    auto take = [&]() -> std::optional<std::pair<char, int>> {
      if (!std::fgets(line, sizeof line, in)) return std::nullopt;
      const char what = line[0];
      const int n = std::atoi(line + 2);
      max_seen = std::max(max_seen, n);
      if (what == 'I') committed.insert(n);
      if (what == 'P') printing = n;
      if (what == 'D') printing.reset();
      return std::pair{what, n};
    };
    while (auto report = take()) {
      if (at_printing ? (report->first == 'P' && report->second > next_id + 2)
                      : std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        break;
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // What the child reported before the kill reached it (on a loaded machine it may have gone on
    // past the job it was printing) still counts.
    while (take()) {
    }
    std::fclose(in);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended on its own";

    auto reopened = open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 900'000);
    ASSERT_TRUE(reopened) << reopened.error();
    sqlite3* db = reopened->store->db();
    EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) FROM pragma_quick_check WHERE quick_check = 'ok'"), 1);
    for (int n : committed) {
      auto job = get_print_job(db, job_id(n));
      ASSERT_TRUE(job && *job) << "committed job " << n << " lost in round " << round;
    }
    EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) FROM print_jobs WHERE status = 'printing'"), 0);
    if (at_printing && printing) {
      ++ambiguous_rounds;
      EXPECT_EQ((*get_print_job(db, job_id(*printing)))->status, S::Ambiguous);
      ASSERT_EQ(reopened->recovery.ambiguous.size(), 1u);
      EXPECT_EQ(reopened->recovery.ambiguous[0].id, job_id(*printing));
      EXPECT_EQ(reopened->recovery.ambiguous[0].attempt_outcome, AttemptOutcome::Failed);
    }
    next_id = max_seen + 100;  // beyond anything the child may have committed unreported
  }
  EXPECT_GT(committed.size(), 6u);
  EXPECT_GT(ambiguous_rounds, 0) << "no round was killed while a job was printing";
}

// The child of the outbox test: enqueues batches of three through the store dispatcher, and
// reports each answered batch on `out` as "B k". It is killed from outside; it never returns.
[[noreturn]] void enqueue_batches_until_killed(const fs::path& folder, int first, int out) {
  auto opened = open_store_file(folder, testing::kBranch, testing::kDevice, 1000);
  if (!opened) _exit(3);
  for (int k = first;; ++k) {
    Json inputs = Json::array();
    for (int j = 0; j < 3; ++j) {
      inputs.push_back({{"command_id", "b" + std::to_string(k) + "-" + std::to_string(j)},
                        {"command_type", "sale.settle"},
                        {"schema_version", 1},
                        {"branch_id", testing::kBranch},
                        {"device_id", testing::kDevice},
                        {"occurred_at", "2026-12-17T00:00:00Z"},
                        {"payload", {{"k", k}, {"pad", std::string(300, 'p')}}},
                        {"wire_bytes", 400}});
    }
    auto r = execute_store_command(*opened->store, "store_outbox_enqueue_batch",
                                   // as the page's text arrives: parsed, not built in code
                                   Json::parse(Json{{"inputs", inputs}, {"now", 5000 + k}}.dump()),
                                   5000 + k);
    if (!r) {
      std::fprintf(stderr, "enqueue failed: %s\n", r.error().message().c_str());
      _exit(5);
    }
    const std::string line = "B " + std::to_string(k) + "\n";
    if (::write(out, line.data(), line.size()) < 0) _exit(4);
  }
}

TEST(StoreReliability, AKilledEnqueuerLeavesEveryAnsweredBatchWholeAndNoneHalf) {
  testing::TempFolder tmp;
  std::mt19937 gen(4242);
  int next_batch = 1;
  std::set<int> answered;
  for (int round = 0; round < 5; ++round) {
    const Child child = spawn_reporting_child([&](int out) { enqueue_batches_until_killed(tmp.path(), next_batch, out); });
    ASSERT_GE(child.pid, 0);
    const pid_t pid = child.pid;
    const int kill_after = std::uniform_int_distribution<>(3, 40)(gen);
    FILE* in = child.reports;
    char line[64];
    int seen = 0;
    int max_seen = next_batch;
    while (std::fgets(line, sizeof line, in)) {
      const int k = std::atoi(line + 2);
      answered.insert(k);
      max_seen = std::max(max_seen, k);
      if (++seen >= kill_after) {
        ::kill(pid, SIGKILL);
        break;
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(in);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto reopened = open_store_file(tmp.path(), testing::kBranch, testing::kDevice, 10'000'000);
    ASSERT_TRUE(reopened) << reopened.error();
    sqlite3* db = reopened->store->db();
    for (int k : answered) {
      EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) FROM outbox WHERE command_id LIKE 'b" +
                                           std::to_string(k) + "-%'"),
                3)
          << "answered batch " << k << " in round " << round;
    }
    // No batch is present in part, and no two entries share a sequence number.
    EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) FROM (SELECT substr(command_id, 1, instr(command_id, "
                                     "'-')) AS b, COUNT(*) AS n FROM outbox GROUP BY b HAVING n <> 3)"),
              0);
    EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) - COUNT(DISTINCT seq) FROM outbox"), 0);
    EXPECT_EQ(testing::query_int(db, "SELECT MAX(seq) FROM outbox"),
              *read_meta_integer(db, kMetaLastSeq));
    next_batch = max_seen + 50;
  }
  EXPECT_GE(answered.size(), 15u);
}

TEST(StoreReliability, AFullStoreRefusesABatchWholeAndStaysReadable) {
  testing::TempFolder tmp;
  auto opened = testing::open_test_store(tmp.path(), 1000);
  sqlite3* db = opened.store->db();
  testing::must_exec(db, "PRAGMA max_page_count = " +
                             std::to_string(testing::query_int(db, "PRAGMA page_count") + 40));
  int stored_batches = 0;
  for (int k = 0; k < 1000; ++k) {
    std::vector<OutboxInput> batch;
    for (int j = 0; j < 3; ++j) {
      OutboxInput in;
      in.command_id = "b" + std::to_string(k) + "-" + std::to_string(j);
      in.command_type = "t";
      in.schema_version = 1;
      in.branch_id = testing::kBranch;
      in.device_id = testing::kDevice;
      in.occurred_at = "o";
      in.payload = Json{{"pad", std::string(20'000, 'p')}};
      in.wire_bytes = 20'100;
      batch.push_back(std::move(in));
    }
    auto r = outbox_enqueue_batch(*opened.store, batch, 2000 + k * 3);
    if (r) {
      ++stored_batches;
      continue;
    }
    EXPECT_STREQ(core_error_code(r.error()), "STORE_FULL") << r.error();
    break;
  }
  ASSERT_GT(stored_batches, 0);
  EXPECT_EQ(sqlite3_get_autocommit(db), 1);
  EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) FROM outbox"), stored_batches * 3);
  EXPECT_EQ(*read_meta_integer(db, kMetaLastSeq), testing::query_int(db, "SELECT MAX(seq) FROM outbox"));
  EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) FROM pragma_quick_check WHERE quick_check = 'ok'"), 1);
}

// Fills the store with large jobs until the disk (or the page limit) is full, then checks that
// the failure is STORE_FULL, that nothing of the failed write remains, and that the file reads.
void fill_until_full(sqlite3* db, int& inserted) {
  const std::string payload = R"({"blob":")" + std::string(60'000, 'x') + R"("})";
  for (int n = 1; n < 10'000; ++n) {
    auto r = insert_print_job(db, {testing::kBranch, testing::kDevice}, manual_job(n, payload), n);
    if (r) {
      inserted = n;
      continue;
    }
    EXPECT_STREQ(core_error_code(r.error()), "STORE_FULL") << r.error();
    EXPECT_EQ(r.error().message().rfind("no space left to save local data: ", 0), 0u);
    EXPECT_EQ(sqlite3_get_autocommit(db), 1);
    EXPECT_FALSE(*get_print_job(db, job_id(n)));
    return;
  }
  ADD_FAILURE() << "the store never filled up";
}

TEST(StoreReliability, APageLimitAnswersStoreFullAndKeepsTheFileReadable) {
  testing::TempFolder tmp;
  int inserted = 0;
  {
    auto opened = testing::open_test_store(tmp.path(), 1000);
    sqlite3* db = opened.store->db();
    const int64_t pages = testing::query_int(db, "PRAGMA page_count");
    testing::must_exec(db, "PRAGMA max_page_count = " + std::to_string(pages + 60));
    fill_until_full(db, inserted);
    ASSERT_GT(inserted, 0);
  }
  auto reopened = testing::open_test_store(tmp.path(), 2000);
  sqlite3* db = reopened.store->db();
  EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) FROM print_jobs"), inserted);
  EXPECT_EQ(testing::query_int(db, "SELECT COUNT(*) FROM pragma_quick_check WHERE quick_check = 'ok'"), 1);
}

TEST(StoreReliability, AFullFileSystemAnswersStoreFullAndKeepsTheFileReadable) {
  testing::TempFolder tmp;
  const fs::path mnt = tmp.path() / "small";
  fs::create_directories(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=2m") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  }
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  int inserted = 0;
  {
    auto opened = testing::open_test_store(mnt, 1000);
    fill_until_full(opened.store->db(), inserted);
    ASSERT_GT(inserted, 0);
  }
  {
    auto reopened = open_store_file(mnt, testing::kBranch, testing::kDevice, 2000);
    ASSERT_TRUE(reopened) << reopened.error();
    EXPECT_EQ(testing::query_int(reopened->store->db(), "SELECT COUNT(*) FROM print_jobs"), inserted);
  }
}

}  // namespace
}  // namespace morvat
