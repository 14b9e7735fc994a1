/*
 * Tests the table and the asset service together on front ends made in memory. Files are
 * compressed with brotli(), laid out by Fixture as sorted entries over one blob, and read back
 * through AssetTable, either directly or through serve_asset. sample() supplies the set most tests
 * share, including a damaged stream and a file without an extension. The tests cover exact lookup,
 * strict decoding, the order of fallbacks with their log lines, and where the policy lands in a
 * page.
 */
#include "desktop/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/asset_service.hpp"

namespace morvat {
namespace {

std::string brotli(const std::string& in) {
  // len has two roles: it goes into the encoder as the buffer's capacity and comes back as the
  // compressed length, to which the buffer is then cut.
  size_t len = BrotliEncoderMaxCompressedSize(in.size()) + 16;
  std::string out(len, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const uint8_t*>(in.data()), &len,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(len);
  return out;
}

// A table built the way the asset step builds one: sorted keys over one blob.
class Fixture {
 public:
  // Takes key and compressed bytes for each file, in any order. Sorting is required because
  // lookup() is a binary search over the keys.
  explicit Fixture(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    for (auto& [key, stored] : files) {
      keys_.push_back(key);
      // The offset is the blob's length before this file is appended: the first file starts at 0,
      // and if it takes 10 bytes the second starts at 10.
      entries_.push_back({nullptr, blob_.size(), stored.size()});
      blob_ += stored;
    }
    // Key pointers are set only when keys_ has stopped growing. Growth moves the strings, and a
    // short string keeps its characters inside the object, so a pointer taken earlier could
    // dangle.
    for (size_t i = 0; i < keys_.size(); ++i) entries_[i].key = keys_[i].c_str();
  }
  // The table only points into this fixture, which must outlive it; the tests therefore hold the
  // fixture in a local variable.
  AssetTable table() const {
    return AssetTable(entries_.data(), entries_.size(),
                      reinterpret_cast<const unsigned char*>(blob_.data()));
  }

 private:
  std::vector<std::string> keys_;
  std::vector<AssetEntry> entries_;
  std::string blob_;
};

const std::string kIndex = "<!doctype html><html><head><title>x</title></head><body></body></html>";
const std::string kPrint = "<html><head lang=\"ar\"></head><body>print</body></html>";
// The length 16 is given because the literal contains zero bytes, at which a plain conversion
// would stop: 4 for "RIFF", 4 for the length field and 8 for "WEBPVP8 ".
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(64, 'p');
const std::string kFont = "wOF2" + std::string(100, 'f');
// 5020 bytes, nearly all spaces, compress to far fewer, so decoding has to enlarge its buffer.
const std::string kScript = "export const x = 1;\n" + std::string(5000, ' ');

// Returned as a temporary, so it is built in the caller's variable. A copy would have entries that
// still point at the keys of the fixture it was copied from.
Fixture sample() {
  std::string damaged = brotli(kScript);
  // Half a stream: the decoder runs out of input before the stream's end, so lookup() gives
  // nothing although the key exists.
  damaged.resize(damaged.size() / 2);
  return Fixture({{"/index.html", brotli(kIndex)},
                  {"/print.html", brotli(kPrint)},
                  {"/assets/main-AbC_12-x.js", brotli(kScript)},
                  {"/assets/broken.js", damaged},
                  {"/assets/app.css", brotli("body{}")},
                  {"/assets/logo.svg", brotli("<svg/>")},
                  {"/assets/IBMPlexSansArabic-Regular-x.woff2", brotli(kFont)},
                  {"/menu-library/halloumi-wrap.webp", brotli(kWebp)},
                  {"/menu-library/mystery", brotli(kWebp)},
                  {"/docs/index.html", brotli("<html><head></head>docs</html>")}});
}

TEST(AssetTable, LookupIsExactAndDecodesWhole) {
  Fixture f = sample();
  AssetTable t = f.table();
  EXPECT_EQ(t.lookup("/assets/main-AbC_12-x.js"), kScript);
  EXPECT_EQ(t.lookup("/menu-library/halloumi-wrap.webp"), kWebp);
  // Keys match byte for byte: a different case, a missing leading slash or a trailing space each
  // miss.
  EXPECT_FALSE(t.lookup("/INDEX.html"));
  EXPECT_FALSE(t.lookup("index.html"));
  EXPECT_FALSE(t.lookup("/index.html "));
  EXPECT_FALSE(t.lookup("/assets/broken.js")) << "a truncated stream is no asset";
}

TEST(AssetTable, DecodeRefusesDamageAndTrailingBytes) {
  std::string good = brotli(kScript);
  EXPECT_EQ(brotli_decode(good), kScript);
  // The stream itself decodes to its end here, but one input byte is left over, and that alone
  // makes the result empty.
  EXPECT_FALSE(brotli_decode(good + "x"));
  EXPECT_FALSE(brotli_decode(good.substr(0, good.size() - 1)));
  EXPECT_FALSE(brotli_decode("not brotli at all"));
  // 3 MiB takes repeated doubling: a buffer of 64 bytes would reach 4 MiB after sixteen steps.
  std::string big(3 << 20, 'a');  // grows far beyond the compressed length
  EXPECT_EQ(brotli_decode(brotli(big)), big);
}

// One request and what it must give. The body is checked by a substring, since pages also carry
// the inserted policy; debug lists the fallback lines exactly and in order, and is empty for a
// direct hit.
struct ServeCase {
  std::string path;
  std::string served_body_contains;
  std::string mime;
  std::vector<std::string> debug;
};

TEST(AssetService, PathsFallbacksAndMediaTypes) {
  Fixture f = sample();
  AssetTable t = f.table();
  // A miss tries the path with ".html", then its "/index.html", then the main page, and stops at
  // the first hit. "/docs" therefore logs two lines and "/pos/tables/7" three. "/Print.html"
  // differs from "/print.html" by case and "/assets/broken.js" does not decode, so both end at the
  // main page.
  const ServeCase cases[] = {
      {"/", "<title>x</title>", "text/html", {}},
      {"/index.html", "<title>x</title>", "text/html", {}},
      {"/print.html", "print", "text/html", {}},
      {"/print", "print", "text/html", {"Asset `/print` not found; fallback to /print.html"}},
      {"/docs", "docs", "text/html",
       {"Asset `/docs` not found; fallback to /docs.html",
        "Asset `/docs` not found; fallback to /docs/index.html"}},
      {"/pos/tables/7", "<title>x</title>", "text/html",
       {"Asset `/pos/tables/7` not found; fallback to /pos/tables/7.html",
        "Asset `/pos/tables/7` not found; fallback to /pos/tables/7/index.html",
        "Asset `/pos/tables/7` not found; fallback to index.html"}},
      {"/Print.html", "<title>x</title>", "text/html",
       {"Asset `/Print.html` not found; fallback to /Print.html.html",
        "Asset `/Print.html` not found; fallback to /Print.html/index.html",
        "Asset `/Print.html` not found; fallback to index.html"}},
      {"/menu-library/unknown.webp", "<title>x</title>", "text/html",
       {"Asset `/menu-library/unknown.webp` not found; fallback to /menu-library/unknown.webp.html",
        "Asset `/menu-library/unknown.webp` not found; fallback to "
        "/menu-library/unknown.webp/index.html",
        "Asset `/menu-library/unknown.webp` not found; fallback to index.html"}},
      {"/assets/broken.js", "<title>x</title>", "text/html",
       {"Asset `/assets/broken.js` not found; fallback to /assets/broken.js.html",
        "Asset `/assets/broken.js` not found; fallback to /assets/broken.js/index.html",
        "Asset `/assets/broken.js` not found; fallback to index.html"}},
      {"/assets/main-AbC_12-x.js", "export const x", "text/javascript", {}},
      {"/assets/app.css", "body{}", "text/css", {}},
      {"/assets/logo.svg", "<svg/>", "image/svg+xml", {}},
      {"/assets/IBMPlexSansArabic-Regular-x.woff2", "wOF2", "font/woff2", {}},
      {"/menu-library/halloumi-wrap.webp", "WEBP", "image/webp", {}},
      {"/menu-library/mystery", "WEBP", "image/webp", {}},  // recognised by its content
  };
  for (const ServeCase& c : cases) {
    std::vector<std::string> debug, errors;
    AssetLog log{[&](const std::string& l) { debug.push_back(l); },
                 [&](const std::string& l) { errors.push_back(l); }};
    AssetReply r = serve_asset(t, c.path, log);
    // Unknown paths also answer 200, because the main page exists in this table.
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.mime, c.mime) << c.path;
    EXPECT_NE(r.body.find(c.served_body_contains), std::string::npos) << c.path;
    EXPECT_EQ(debug, c.debug) << c.path;
    EXPECT_TRUE(errors.empty()) << c.path;
  }
}

TEST(AssetService, PagesCarryThePolicyBeforeAnythingElse) {
  Fixture f = sample();
  AssetReply r = serve_asset(f.table(), "/index.html", {});
  // Written out in full and not taken from policy_for_meta(), so a change to the policy shows up
  // here. frame-ancestors is absent and script-src comes last.
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; connect-src "
      "'self' ipc: http://ipc.localhost; img-src 'self' data: blob:; style-src 'self' "
      "'unsafe-inline'; object-src 'none'; script-src 'self'\">";
  EXPECT_EQ(r.body, "<!doctype html><html><head>" + meta +
                        "<title>x</title></head><body></body></html>");
  // A head with attributes, and a page without a head (the policy then comes first).
  EXPECT_EQ(with_policy_meta("<head lang=\"ar\"><script src=x></script>"),
            "<head lang=\"ar\">" + meta + "<script src=x></script>");
  EXPECT_EQ(with_policy_meta("<header>a</header><script></script>"),
            meta + "<header>a</header><script></script>");
  // Only pages get it.
  EXPECT_EQ(serve_asset(f.table(), "/assets/app.css", {}).body, "body{}");
}

TEST(AssetService, MissingMainPageIsNotFoundAndLogged) {
  // With no "/index.html" in the table the last fallback fails too, which is the one way to a 404.
  // The debug function is left unset, so the three fallback lines are dropped and a single error
  // remains.
  Fixture f({{"/assets/a.js", brotli("1")}});
  std::vector<std::string> errors;
  AssetReply r = serve_asset(f.table(), "/nothing", {{}, [&](const std::string& l) {
                                                       errors.push_back(l);
                                                     }});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace morvat
