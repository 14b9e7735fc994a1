// Prints and drawer pulses through the CUPS backend to the private scheduler of
// scripts/with-cups.sh, whose capture backend writes each job's bytes to a file: what arrives,
// the job's attributes, and every way the spooler can refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/cups_backend.hpp"
#include "platform/cups_jobs.hpp"
#include "testing/test_support.hpp"

#include <cups/cups.h>
#include <signal.h>

namespace morvat {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPdf = "%PDF-1.4\n% a receipt\n%%EOF\n";
const char kJobId[] = "6f1c2a34-0000-4000-8000-000000000017";

// Answers every PDF with `pdf`, or with `failure`, or drops the callback uncalled.
class FakePages : public WindowPdf {
 public:
  // Records the request before picking an ending, so labels and pages also grow when no PDF is
  // delivered. `drop` takes precedence over `failure`.
  void make_pdf(const std::string& label, PdfPageSize page,
                std::function<void(WindowPdfResult)> done) override {
    labels.push_back(label);
    pages.push_back(page);
    // `done` dies here uncalled, and with it the last holder of print_job's sender: the asker then
    // hears the task's closing text.
    if (drop) return;
    if (failure) {
      // Runs on the caller's thread, before print_job has returned its task, so the answer has to
      // wait in the channel.
      done(err(*failure));
    } else {
      // From another thread, as the desktop's main thread would.
      std::thread([done, pdf = pdf] { done(pdf); }).detach();
    }
  }
  // The answering thread gets its own copy, so it does not touch this object after make_pdf has
  // returned.
  std::string pdf = kPdf;
  std::optional<PrintError> failure;
  bool drop = false;
  std::vector<std::string> labels;
  std::vector<PdfPageSize> pages;
};

fs::path capture() { return std::getenv("MORVAT_CUPS_CAPTURE"); }

std::set<std::string> captured() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(capture())) {
    const std::string name = e.path().filename().string();
    // The jobs' bytes; the capture backend's titles and half-written files are not jobs.
    if (name[0] != '.' && e.path().extension() != ".title") names.insert(name);
  }
  return names;
}

// The first of the files that are not in `before`, once `count` of them are there; "" after
// 20 s.
std::string new_capture(const std::set<std::string>& before, size_t count = 1) {
  // 400 rounds of 50 ms make the 20 s. The files are looked up anew in each round because the
  // scheduler delivers on its own time.
  for (int i = 0; i < 400; ++i) {
    std::vector<std::string> added;
    for (const auto& name : captured()) {
      if (!before.count(name)) added.push_back(name);
    }
    // The names come from a sorted set, so this is the first by name, not necessarily the oldest.
    if (added.size() >= count) return added.front();
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

std::string job_attribute(const std::string& file_name, const char* attribute) {
  // The job number follows the first '-', so the queue's name must not contain one. atoi stops at
  // the first character that is no digit: "receipt80-17.x" gives 17.
  const std::string job = file_name.substr(file_name.find('-') + 1);
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(std::atoi(job.c_str()));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // cupsDoRequest frees the request itself, so the response is what remains to be deleted.
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::string value;
  // IPP_TAG_ZERO matches a value of whatever type. A missing attribute, or no response at all,
  // gives "", which fails the caller's comparison.
  if (ipp_attribute_t* a = ippFindAttribute(response, attribute, IPP_TAG_ZERO)) {
    char text[512];
    // Turns numbers and keywords alike into text, which is why callers compare copies with "1".
    ippAttributeString(a, text, sizeof text);
    value = text;
  }
  ippDelete(response);
  return value;
}

void lp_tool(const std::string& command) {
  const std::string line = command + " -h \"$CUPS_SERVER\" >/dev/null 2>&1";
  // A failed ASSERT leaves this helper only: the test is marked failed but its body goes on.
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// A submission that hangs becomes an error with the code TEST, which matches no expected text, so
// the test fails with a readable reason instead of blocking.
PrintOutcome outcome(PrintTask task) {
  auto end = task.wait_for(60s);
  if (!end) return err(new_print_error("TEST", "no answer in 60 s"));
  return std::move(*end);
}

std::string describe(const PrintOutcome& o) { return o ? "ok" : o.error().code + " " + o.error().message; }

PrintJobRequest request(const std::string& printer, Paper paper, uint32_t page_length) {
  return PrintJobRequest{"print", printer, std::nullopt, page_length, 3, paper, kJobId};
}

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("CUPS_SERVER"), nullptr) << "run me with scripts/with-cups.sh"; }
  std::shared_ptr<FakePages> pages = std::make_shared<FakePages>();
  // Has to be declared after `pages`: members are initialized in the order of declaration, and
  // this one takes a copy of that pointer.
  CupsPrinterBackend backend{std::nullopt, pages};
};

TEST_F(SpoolerTest, AReceiptLandsAsOnePdfJobOfItsPageSize) {
  struct Case {
    Paper paper;
    uint32_t page_length;
    const char* queue;
    double width, height;
    const char* media;
  };
  // The two lengths take both paths of cups_media: 1053 has a fraction (105.3), 350 has none (35).
  for (const Case& c : {Case{Paper::Mm80, 1053, "receipt80", 80, 105.3, "Custom.80x105.3mm"},
                        Case{Paper::Mm58, 350, "receipt58", 58, 35, "Custom.58x35mm"}}) {
    SCOPED_TRACE(c.media);
    const auto before = captured();
    EXPECT_EQ(describe(outcome(backend.print_job(request(c.queue, c.paper, c.page_length)))), "ok");
    const std::string file = new_capture(before);
    // Also catches the time-out: new_capture then returns "", which does not begin with the
    // queue's name.
    ASSERT_EQ(file.rfind(std::string(c.queue) + "-", 0), 0u) << file;
    EXPECT_EQ(testing_support::read_text(capture() / file), kPdf);
    EXPECT_EQ(job_attribute(file, "job-name"), std::string("Morvat receipt ") + kJobId);
    // The capture backend keeps the title beside the job's bytes.
    const std::string stem = file.substr(0, file.rfind('.'));
    EXPECT_EQ(testing_support::read_text(capture() / (stem + ".title")), std::string("Morvat receipt ") + kJobId);
    EXPECT_EQ(job_attribute(file, "media"), c.media);
    EXPECT_EQ(job_attribute(file, "print-scaling"), "none");
    EXPECT_EQ(job_attribute(file, "copies"), "1");  // the PDF holds a page per copy
    EXPECT_EQ(pages->labels.back(), "print");
    EXPECT_EQ(pages->pages.back().width_mm, c.width);
    // Exact equality holds: 1053 / 10.0 rounds to the same double as the literal 105.3.
    EXPECT_EQ(pages->pages.back().height_mm, c.height);
  }
}

TEST_F(SpoolerTest, TheDrawerPulseIsARawJobOfItsFiveBytes) {
  const auto before = captured();
  EXPECT_EQ(describe(outcome(backend.pulse_drawer("receipt58"))), "ok");
  const std::string file = new_capture(before);
  ASSERT_EQ(file.rfind("receipt58-", 0), 0u) << file;
  // The explicit 5 keeps the zero byte and what follows it; without it the expected string would
  // end after two bytes.
  EXPECT_EQ(testing_support::read_text(capture() / file), std::string("\x1b\x70\x00\x19\xfa", 5));
  EXPECT_EQ(job_attribute(file, "job-name"), "Morvat drawer");
  EXPECT_TRUE(pages->labels.empty());
}

TEST_F(SpoolerTest, AQueueThatCannotTakeTheJobIsUnavailable) {
  const std::string unavailable = "PRINTER_UNAVAILABLE the printer is not available";
  lp_tool("cupsreject receipt58");
  EXPECT_EQ(describe(outcome(backend.print_job(request("receipt58", Paper::Mm58, 400)))), unavailable);
  EXPECT_EQ(describe(outcome(backend.pulse_drawer("receipt58"))), unavailable);
  // The tests share one scheduler, so the queue is put back to accepting jobs before the next test
  // prints to it.
  lp_tool("cupsaccept receipt58");
  EXPECT_EQ(describe(outcome(backend.print_job(request("no-such-queue", Paper::Mm80, 400)))), unavailable);
  EXPECT_EQ(describe(outcome(backend.pulse_drawer("no-such-queue"))), unavailable);

  // Here the connection itself fails. submit_cups_document marks that as queue_unavailable, so the
  // asker hears the same words as for a missing queue.
  CupsPrinterBackend nowhere(std::string("/nonexistent/cups.sock"), pages);
  EXPECT_EQ(describe(outcome(nowhere.print_job(request("receipt80", Paper::Mm80, 400)))), unavailable);
  EXPECT_EQ(describe(outcome(nowhere.pulse_drawer("receipt80"))), unavailable);
}

TEST_F(SpoolerTest, APausedQueueThatAcceptsJobsHoldsThem) {
  lp_tool("cupsdisable receipt58");
  const auto before = captured();
  EXPECT_EQ(describe(outcome(backend.print_job(request("receipt58", Paper::Mm58, 400)))), "ok");
  EXPECT_EQ(describe(outcome(backend.pulse_drawer("receipt58"))), "ok");
  // "ok" came when the server took the jobs. The pause gives a job that is wrongly let through
  // time to reach the capture folder before the check.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(captured(), before);  // held by the spooler
  lp_tool("cupsenable receipt58");
  // Both held jobs, the receipt and the pulse, must come out. Waiting for the two also keeps them
  // from turning up as new files in a later test.
  EXPECT_NE(new_capture(before, 2), "");
}

TEST_F(SpoolerTest, APageThatIsNotMadeIsNeverSubmitted) {
  const auto before = captured();
  // Three ways to end without a PDF follow: an error from the page maker, a callback dropped
  // uncalled, and a backend that has no page maker. The first error must reach the asker
  // unchanged.
  pages->failure = new_print_error("PRINT_FAILED", "the page could not be printed");
  EXPECT_EQ(describe(outcome(backend.print_job(request("receipt80", Paper::Mm80, 400)))),
            "PRINT_FAILED the page could not be printed");
  pages->failure.reset();
  pages->drop = true;
  EXPECT_EQ(describe(outcome(backend.print_job(request("receipt80", Paper::Mm80, 400)))),
            "PRINT_FAILED the print window closed");
  // The backend is a temporary here; its answer is ready before it is destroyed, so the task can
  // be waited on within the same expression.
  EXPECT_EQ(describe(outcome(CupsPrinterBackend().print_job(request("receipt80", Paper::Mm80, 400)))),
            "PRINT_FAILED the print window is not available");
  // Time for a job submitted by mistake to show up before the folder is compared.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(captured(), before);
}

// Last: the frozen scheduler may keep a job that never gets its document.
TEST_F(SpoolerTest, AFrozenServerHoldsASubmissionOnlyForItsSilenceLimit) {
  const char* pid = std::getenv("MORVAT_CUPSD_PID");
  ASSERT_NE(pid, nullptr);
  // Submits without the backend, so that the limit can be set to half a second and the failing
  // call read from the error.
  const CupsDocument pulse{kDrawerJobTitle, CUPS_FORMAT_RAW, std::string(kDrawerPulse, sizeof kDrawerPulse), {}};
  // A stopped process keeps its listening socket, and the kernel still completes connections to
  // it. So connecting succeeds and the silence is first met at Create-Job, as asserted below.
  ASSERT_EQ(::kill(std::atoi(pid), SIGSTOP), 0);
  const auto asked = std::chrono::steady_clock::now();
  auto sent = submit_cups_document(std::nullopt, "receipt58", pulse, /*silence_seconds=*/0.5);
  // Taken before the scheduler is resumed, and it is resumed before the assertions: a failing
  // ASSERT returns at once and would otherwise leave it frozen.
  const auto took = std::chrono::steady_clock::now() - asked;
  ::kill(std::atoi(pid), SIGCONT);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().call, CupsCall::CreateJob);
  // Each exchange gives up after 0.5 s; none waits on a connection without that limit.
  EXPECT_LT(took, 5s);
}

}  // namespace
}  // namespace morvat
