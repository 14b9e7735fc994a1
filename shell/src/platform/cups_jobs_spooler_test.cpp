// A submission whose answers get lost: a Unix-socket relay between libcups and the private
// scheduler of scripts/with-cups.sh passes every byte both ways until a chosen moment of the
// exchange, and from then on holds back the scheduler's answers (and, when asked, the program's
// own bytes too), cuts the connection, or answers with bytes that cannot be read. What the
// submission then says must follow from where it stopped: failed before the document left,
// unknown (answer lost) after, printed only when the scheduler said it took the job.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cups_backend.hpp"
#include "platform/cups_jobs.hpp"
#include "testing/test_support.hpp"

namespace morvat {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCreateJob = 0x0005;
constexpr int kSendDocument = 0x0006;
constexpr int kCancelJob = 0x0008;

// Reads the program's side of the exchange: HTTP requests (a Content-Length or a chunked body)
// carrying an IPP request, whose operation, document bytes and closing chunk it tells apart.
// Bytes whose meaning is not known yet (a request before its operation id, a chunk-size line
// before its end) are settled together, as one span, once it is.
class RequestScanner {
 public:
  enum class Kind { Start, Data, End, Other };
  struct Span {
    Kind kind;
    int op;
    size_t data_offset = 0;  // Data: the first byte's offset in the document
  };

  // Takes one byte; answers the kind of the bytes held since the last settled one once this
  // byte settles them.
  std::optional<Span> feed(unsigned char b) {
    switch (state_) {
      case State::Header: {
        header_ += static_cast<char>(b);
        if (!header_.ends_with("\r\n\r\n")) return std::nullopt;
        std::string lower = header_;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        chunked_ = lower.find("transfer-encoding: chunked") != std::string::npos;
        if (auto at = lower.find("content-length:"); at != std::string::npos) {
          remaining_ = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
        }
        header_.clear();
        ipp_ = Ipp{};
        op_ = 0;
        state_ = chunked_ ? State::ChunkLine : State::Body;
        return std::nullopt;  // the request's start settles with its operation
      }
      case State::ChunkLine:
        line_ += static_cast<char>(b);
        if (b != '\n') return std::nullopt;
        remaining_ = std::strtoul(line_.c_str(), nullptr, 16);
        line_.clear();
        if (remaining_ == 0) {
          state_ = State::Trailer;
          return settled(Kind::End);
        }
        state_ = State::Body;
        return settled(Kind::Other);
      case State::Body: {
        auto span = body_byte(b);
        if (--remaining_ == 0) state_ = chunked_ ? State::ChunkEnd : State::Header;
        if (!chunked_ && state_ == State::Header && op_ == 0) return Span{Kind::Other, 0};
        return span;
      }
      case State::ChunkEnd:
        line_ += static_cast<char>(b);
        if (b == '\n') {
          line_.clear();
          state_ = State::ChunkLine;
        }
        return settled(Kind::Other);
      case State::Trailer:
        line_ += static_cast<char>(b);
        if (line_.ends_with("\r\n")) {
          const bool last = line_ == "\r\n";
          line_.clear();
          if (last) state_ = State::Header;
        }
        return settled(Kind::Other);
    }
    return std::nullopt;
  }

 private:
  enum class State { Header, ChunkLine, Body, ChunkEnd, Trailer };
  // The IPP message: version (2), operation (2), request id (4), attributes up to the end tag
  // (3), then the document.
  struct Ipp {
    size_t count = 0;        // header bytes read
    bool in_document = false;
    size_t document = 0;     // document bytes read
    int step = 0;            // 0 tag, 1-2 name length, 3 name, 4-5 value length, 6 value
    size_t length = 0, left = 0;
  };

  std::optional<Span> settled(Kind kind) {
    if (op_ == 0) return std::nullopt;
    return Span{kind, op_};
  }

  std::optional<Span> body_byte(unsigned char b) {
    Ipp& p = ipp_;
    if (p.count < 8) {
      ++p.count;
      if (p.count == 3) op_high_ = b;
      if (p.count == 4) {
        op_ = op_high_ << 8 | b;
        return Span{Kind::Start, op_};
      }
      return settled(Kind::Other);
    }
    if (p.in_document) return Span{Kind::Data, op_, p.document++};
    switch (p.step) {
      case 0:
        if (b == 0x03) p.in_document = true;
        else if (b >= 0x10) p.step = 1;
        break;
      case 1: p.length = b << 8; p.step = 2; break;
      case 2:
        p.length |= b;
        p.step = p.length ? 3 : 4;
        p.left = p.length;
        break;
      case 3: if (--p.left == 0) p.step = 4; break;
      case 4: p.length = b << 8; p.step = 5; break;
      case 5:
        p.length |= b;
        p.left = p.length;
        p.step = p.length ? 6 : 0;
        break;
      case 6: if (--p.left == 0) p.step = 0; break;
    }
    return settled(Kind::Other);
  }

  State state_ = State::Header;
  std::string header_, line_;
  bool chunked_ = false;
  size_t remaining_ = 0;
  Ipp ipp_;
  int op_ = 0, op_high_ = 0;
};

// Where in the exchange the answers stop.
enum class Moment {
  Never,
  Connect,        // the connection is accepted, and nothing more is answered
  CreateJob,      // from the Create-Job request's first byte
  DocumentStart,  // from the Send-Document request's first byte
  DocumentData,   // from the document's third byte
  DocumentEnd,    // from the closing chunk: the document itself has passed
};
// What the relay does from that moment on.
enum class Loss {
  Hold,     // the program's bytes pass, the scheduler's answers are held back
  Swallow,  // neither side's bytes pass
  Cut,      // both connections are closed
  Garble,   // the program's bytes pass; an answer that cannot be read comes instead of the scheduler's
};

const char* moment_name(Moment m) {
  switch (m) {
    case Moment::Never: return "never";
    case Moment::Connect: return "connect";
    case Moment::CreateJob: return "Create-Job";
    case Moment::DocumentStart: return "document start";
    case Moment::DocumentData: return "document data";
    case Moment::DocumentEnd: return "document end";
  }
  return "?";
}
const char* loss_name(Loss l) {
  switch (l) {
    case Loss::Hold: return "hold";
    case Loss::Swallow: return "swallow";
    case Loss::Cut: return "cut";
    case Loss::Garble: return "garble";
  }
  return "?";
}

// The relay: a socket of its own that the submission takes as its server, one thread per
// connection, each connected to the scheduler's socket. It notes every IPP operation it sees.
class AnswerLossRelay {
 public:
  AnswerLossRelay(Moment moment, Loss loss) : moment_(moment), loss_(loss) {
    char dir[] = "/tmp/morvat-relay-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = (dir_ / "cups.sock").string();
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = address(path_);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0) {
      ADD_FAILURE() << "relay socket: " << std::strerror(errno);
    }
    if (::pipe2(stop_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~AnswerLossRelay() {
    (void)!::write(stop_[1], "x", 1);
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
    fs::remove_all(dir_);
  }
  AnswerLossRelay(const AnswerLossRelay&) = delete;
  AnswerLossRelay& operator=(const AnswerLossRelay&) = delete;

  const std::string& path() const { return path_; }
  std::vector<int> operations() const {
    std::lock_guard lk(mutex_);
    return operations_;
  }

 private:
  static sockaddr_un address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
  }

  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      connections_.emplace_back([this, client] { relay(client); });
    }
  }

  static void send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return;
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  bool trips(const RequestScanner::Span& s) const {
    using K = RequestScanner::Kind;
    switch (moment_) {
      case Moment::CreateJob: return s.kind == K::Start && s.op == kCreateJob;
      case Moment::DocumentStart: return s.kind == K::Start && s.op == kSendDocument;
      case Moment::DocumentData: return s.kind == K::Data && s.op == kSendDocument && s.data_offset == 2;
      case Moment::DocumentEnd: return s.kind == K::End && s.op == kSendDocument;
      default: return false;
    }
  }

  void relay(int client) {
    const std::string upstream_path = std::getenv("CUPS_SERVER");
    int upstream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = address(upstream_path);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(upstream);
      ::close(client);
      return;
    }
    RequestScanner scanner;
    std::string pending;
    bool tripped = moment_ == Moment::Connect;
    bool upstream_open = true;
    char buf[16384];
    for (;;) {
      pollfd fds[3] = {{client, POLLIN, 0}, {upstream_open ? upstream : -1, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) continue;
      if (fds[2].revents) break;
      if (fds[0].revents) {
        ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0) break;  // the program gave up: the scheduler's side goes with it
        bool cut = false;
        for (ssize_t i = 0; i < n && !cut; ++i) {
          pending += buf[i];
          auto span = scanner.feed(static_cast<unsigned char>(buf[i]));
          if (!span) continue;
          if (span->kind == RequestScanner::Kind::Start) {
            std::lock_guard lk(mutex_);
            operations_.push_back(span->op);
          }
          if (!tripped && trips(*span)) {
            tripped = true;
            if (loss_ == Loss::Cut) cut = true;
            if (loss_ == Loss::Garble) {
              // Says "successful-ok" in its first bytes, then ends before its attributes do.
              static const char answer[] =
                  "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 9\r\n\r\n"
                  "\x02\x00\x00\x00\x00\x00\x00\x01\x01";
              send_all(client, answer, sizeof answer - 1);
            }
          }
          if (cut) break;
          if (!tripped || loss_ == Loss::Hold || loss_ == Loss::Garble) send_all(upstream, pending.data(), pending.size());
          pending.clear();
        }
        if (cut) break;
      }
      if (upstream_open && fds[1].revents) {
        ssize_t n = ::read(upstream, buf, sizeof buf);
        if (n <= 0) {
          upstream_open = false;
          if (!tripped) break;  // an end the scheduler chose passes on; a held one does not
        } else if (!tripped) {
          send_all(client, buf, static_cast<size_t>(n));
        }
      }
    }
    ::close(upstream);
    ::close(client);
  }

  Moment moment_;
  Loss loss_;
  fs::path dir_;
  std::string path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // only the acceptor adds; joined after it ends
  mutable std::mutex mutex_;
  std::vector<int> operations_;
};

const std::string kPdf = "%PDF-1.4\n% a receipt\n%%EOF\n";

// Answers every page with kPdf.
class TinyPages : public WindowPdf {
 public:
  void make_pdf(const std::string&, PdfPageSize, std::function<void(WindowPdfResult)> done) override {
    done(kPdf);
  }
};

// The titles of the jobs on paper since `before` (file names): the capture backend writes
// {queue}-{job}.title beside each job's bytes.
std::multiset<std::string> printed_since(const std::set<std::string>& before) {
  std::multiset<std::string> titles;
  for (const auto& e : fs::directory_iterator(std::getenv("MORVAT_CUPS_CAPTURE"))) {
    const fs::path bytes = e.path().parent_path() / (e.path().stem().string() + ".bin");
    if (e.path().extension() != ".title" || e.path().filename().string()[0] == '.') continue;
    if (!before.count(bytes.filename().string()) && fs::exists(bytes)) {
      titles.insert(testing_support::read_text(e.path()));
    }
  }
  return titles;
}

std::set<std::string> captured() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(std::getenv("MORVAT_CUPS_CAPTURE"))) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// Whether a job of this title came on paper since `before`, once it did or after 20 s.
bool wait_printed(const std::set<std::string>& before, const std::string& title) {
  for (int i = 0; i < 400; ++i) {
    if (printed_since(before).count(title)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

void lp_tool(const std::string& command) {
  const std::string line = command + " -h \"$CUPS_SERVER\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// Whatever the scheduler still holds (a job that never got its document) is cancelled, then a
// job sent past any relay comes out: the scheduler has settled every job before it then.
void settle_scheduler(const std::set<std::string>& before) {
  lp_tool("cancel -a");
  const CupsDocument drain{"drain", CUPS_FORMAT_RAW, "drain", {}};
  ASSERT_TRUE(submit_cups_document(std::nullopt, "receipt58", drain));
  ASSERT_TRUE(wait_printed(before, "drain"));
}

std::string describe(const PrintOutcome& o) {
  if (o) return "printed";
  return (o.error().interrupted ? "interrupted " : "failed ") + o.error().code;
}

class AnswerLossTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("CUPS_SERVER"), nullptr) << "run me with scripts/with-cups.sh"; }
};

// Each exchange gives up after this much silence; an answer the scheduler gives comes well
// within it.
constexpr double kSilence = 2.0;

// Each row prints through a relay of its own that loses the answers from its moment on; the
// rows run at once, each waiting out the silence limit at most twice (libcups also waits a
// second for a "100 Continue" that does not come).
TEST_F(AnswerLossTest, TheOutcomeFollowsWhereTheExchangeStopped) {
  struct Row {
    Moment moment;
    Loss loss;
    bool drawer;          // the drawer pulse instead of a receipt
    const char* outcome;  // describe()
    bool printed;
    std::vector<int> operations;  // as the relay saw them: sent once each; no cancel after a lost answer
    const char* message = nullptr;  // the PrintError's, when it matters
  };
  const std::vector<int> created = {kCreateJob}, sent = {kCreateJob, kSendDocument};
  const Row rows[] = {
      {Moment::Never, Loss::Hold, false, "printed", true, sent},
      // Nothing of the document left the program: a definite failure, and nothing printed.
      {Moment::Connect, Loss::Swallow, false, "failed PRINT_FAILED", false, created},
      {Moment::CreateJob, Loss::Hold, false, "failed PRINT_FAILED", false, created},
      {Moment::CreateJob, Loss::Cut, false, "failed PRINT_FAILED", false, created},
      {Moment::CreateJob, Loss::Hold, true, "failed PRINT_FAILED", false, created,
       "drawer pulse: cupsSendRequest(Create-Job) failed"},
      // The document may have reached the scheduler and no answer about it was read: whether it
      // printed is unknown, and it may well have.
      {Moment::DocumentStart, Loss::Hold, false, "interrupted PRINT_FAILED", true, sent},
      {Moment::DocumentStart, Loss::Swallow, false, "interrupted PRINT_FAILED", false, sent},
      {Moment::DocumentData, Loss::Swallow, false, "interrupted PRINT_FAILED", false, sent},
      {Moment::DocumentData, Loss::Cut, false, "interrupted PRINT_FAILED", false, sent},
      {Moment::DocumentEnd, Loss::Hold, false, "interrupted PRINT_FAILED", true, sent,
       "the print service did not answer after the document was sent (no answer: Connection timed out)"},
      {Moment::DocumentEnd, Loss::Swallow, false, "interrupted PRINT_FAILED", false, sent},
      {Moment::DocumentEnd, Loss::Cut, false, "interrupted PRINT_FAILED", false, sent},
      {Moment::DocumentEnd, Loss::Garble, false, "interrupted PRINT_FAILED", true, sent,
       "the print service did not answer after the document was sent (the answer could not be read)"},
      {Moment::DocumentEnd, Loss::Hold, true, "interrupted PRINT_FAILED", true, sent,
       "drawer pulse: no answer after it was sent (no answer: Connection timed out)"},
  };
  struct Run {
    std::unique_ptr<AnswerLossRelay> relay;
    std::unique_ptr<CupsPrinterBackend> backend;
    std::string title;
    std::optional<PrintTask> task;
  };
  const auto before = captured();
  auto pages = std::make_shared<TinyPages>();
  std::vector<Run> runs;
  for (const Row& row : rows) {
    Run& run = runs.emplace_back();
    run.relay = std::make_unique<AnswerLossRelay>(row.moment, row.loss);
    run.backend = std::make_unique<CupsPrinterBackend>(run.relay->path(), pages, kSilence);
    if (row.drawer) {
      run.title = kDrawerJobTitle;
      run.task.emplace(run.backend->pulse_drawer("receipt58"));
    } else {
      const std::string job_id = "6f1c2a34-0000-4000-8000-0000000001" + std::to_string(10 + runs.size());
      run.title = receipt_job_title(job_id);
      run.task.emplace(run.backend->print_job(PrintJobRequest{"print", "receipt58", std::nullopt, 400, 1, Paper::Mm58, job_id}));
    }
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Row& row = rows[i];
    Run& run = runs[i];
    SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + moment_name(row.moment) + ", " + loss_name(row.loss) +
                 (row.drawer ? ", drawer pulse" : ""));
    auto end = run.task->wait_for(30s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(describe(*end), row.outcome) << (*end ? "" : end->error().message);
    if (row.message && !*end) {
      EXPECT_EQ(end->error().message, row.message);
    }
    EXPECT_EQ(run.relay->operations(), row.operations);
    if (row.printed) {
      EXPECT_TRUE(wait_printed(before, run.title));
    }
  }
  std::map<std::string, size_t> expected;  // paper by title
  for (size_t i = 0; i < runs.size(); ++i) expected[runs[i].title] += rows[i].printed ? 1 : 0;
  runs.clear();  // the relays end their connections
  settle_scheduler(before);
  const auto printed = printed_since(before);
  for (const auto& [title, count] : expected) EXPECT_EQ(printed.count(title), count) << title;
}

// The scheduler refuses the document: a failure in its words, and the job it made for it is
// cancelled (on the same connection, which has just read an answer).
TEST_F(AnswerLossTest, ADocumentTheSchedulerRefusesFailsAndItsJobIsCancelled) {
  lp_tool("cancel -a");  // jobs other tests left without their document
  AnswerLossRelay relay(Moment::Never, Loss::Hold);
  const CupsDocument odd{"odd format", "application/x-morvat-unknown", "bytes", {}};
  auto sent = submit_cups_document(relay.path(), "receipt58", odd, kSilence);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().call, CupsCall::DocumentAnswer);
  EXPECT_FALSE(sent.error().answer_lost);
  EXPECT_FALSE(sent.error().queue_unavailable);
  EXPECT_EQ(sent.error().text, "Unsupported document-format \"application/x-morvat-unknown\".");
  EXPECT_EQ(relay.operations(), (std::vector<int>{kCreateJob, kSendDocument, kCancelJob}));
  FILE* jobs = popen("lpstat -h \"$CUPS_SERVER\" -o", "r");
  char line[256];
  EXPECT_EQ(fgets(line, sizeof line, jobs), nullptr) << line;
  pclose(jobs);
}

}  // namespace
}  // namespace morvat
