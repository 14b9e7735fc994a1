/*
 * Tests the record reader through small record types and their specs, covering flags,
 * enumerations, nested records, numbers, optional members and defaults. Most cases pass JSON text
 * through the strict parser and then read_args or read_json_value, and compare either the values
 * read or the exact refusal text. The specs are specialised in namespace morvat, ahead of the
 * tests that use them, because the reader's templates find a type's rules through them.
 */
#include "core/args.hpp"

#include <gtest/gtest.h>

namespace morvat {

// Records of the shapes the commands use: a flag, optional and defaulted members, a named
// variant, a nested record, numbers.
struct BusyArgs {
  bool busy = false;
};
// Three values, so a refused name lists them in the "one of" form.
enum class Target { OwnerConsole, Signup, Home };
struct OpenArgs {
  Target target = Target::Home;
};
// Pairs an optional member with a required one, which lets the tests tell absence in an object
// from absence in an array.
struct Inner {
  std::optional<std::string> label;
  uint32_t copies = 0;
};
struct Outer {
  Inner inner;
  std::vector<int64_t> list;
  // Json as a member type accepts a value of any kind and stores it unchanged.
  Json payload;
};
struct Height {
  double mm = 0;
};
struct Lenient {
  // A non-empty default makes a kept value distinguishable from a freshly emptied text.
  std::string name = "default";
  bool flag = false;
  static constexpr bool skip_unknown = true;
};

template <>
struct RecordSpec<BusyArgs> {
  static constexpr std::string_view name = "BusyArgs";
  static constexpr auto fields = std::make_tuple(field("busy", &BusyArgs::busy));
};
template <>
struct EnumSpec<Target> {
  static constexpr std::string_view name = "Target";
  // A refusal lists the names in this order, so reordering the entries changes the expected
  // messages below.
  static constexpr std::pair<std::string_view, Target> values[] = {
      {"owner_console", Target::OwnerConsole}, {"signup", Target::Signup}, {"home", Target::Home}};
};
template <>
struct RecordSpec<OpenArgs> {
  static constexpr std::string_view name = "OpenArgs";
  static constexpr auto fields = std::make_tuple(field("target", &OpenArgs::target));
};
template <>
struct RecordSpec<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields =
      std::make_tuple(field("label", &Inner::label), field("copies", &Inner::copies));
};
template <>
struct RecordSpec<Outer> {
  static constexpr std::string_view name = "Outer";
  static constexpr auto fields = std::make_tuple(
      field("inner", &Outer::inner), field("list", &Outer::list), field("payload", &Outer::payload));
};
template <>
struct RecordSpec<Height> {
  static constexpr std::string_view name = "Height";
  static constexpr auto fields = std::make_tuple(field("mm", &Height::mm));
};
template <>
struct RecordSpec<Lenient> {
  static constexpr std::string_view name = "Lenient";
  // The reader looks for this flag on the spec; with it, a member that matches no field is passed
  // over instead of refused.
  static constexpr bool skip_unknown = true;
  // defaulted lets either field be left out of an object, or off the end of an array, and keep the
  // value set by the member initialiser.
  static constexpr auto fields = std::make_tuple(defaulted("name", &Lenient::name),
                                                 defaulted("flag", &Lenient::flag));
};

namespace {

// The text must be valid strict JSON, since value() is taken without looking at the result.
Json j(const char* text) { return parse_json_strict(text).value(); }

// Turns acceptance into the text "<accepted>", so a case that wrongly passes shows up as a plain
// mismatch instead of reading an error that is not there.
template <typename R>
std::string refusal(const char* text) {
  auto r = read_args<R>(j(text));
  return r.ok() ? std::string("<accepted>") : r.error();
}

TEST(ArgsTest, RefusalsOfAFlagRecord) {
  // null and {} give the same reason because read_args swaps null for an empty object. That swap
  // applies to the top value only: a null inside busy is still a type error. The arrays miss the
  // single field from both sides, with 0 and 2 elements.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "missing field `busy`"},
      {"{}", "missing field `busy`"},
      {R"({"busy":true,"extra":1})", "unknown field `extra`, expected `busy`"},
      {R"({"busy":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"busy":null})", "invalid type: null, expected a boolean"},
      {"[]", "invalid length 0, expected struct BusyArgs with 1 element"},
      {"[true,false]", "invalid length 2, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct BusyArgs"},
      {R"("busy")", "invalid type: string \"busy\", expected struct BusyArgs"},
      {"true", "invalid type: boolean `true`, expected struct BusyArgs"},
  };
  for (const auto& [text, reason] : cases) EXPECT_EQ(refusal<BusyArgs>(text), reason) << text;
}

TEST(ArgsTest, ObjectAndArrayFormsRead) {
  // The same flag is read by member name and by position; the false case shows that the element's
  // value is used, not just its presence.
  EXPECT_TRUE(read_args<BusyArgs>(j(R"({"busy":true})"))->busy);
  EXPECT_TRUE(read_args<BusyArgs>(j("[true]"))->busy);
  EXPECT_FALSE(read_args<BusyArgs>(j("[false]"))->busy);
}

TEST(ArgsTest, DuplicateMemberInAnAlreadyBuiltValueIsRefused) {
  // The strict parser refuses duplicates before the reader sees them; a value built in code
  // cannot hold one, so the reader's own check is reached only through the parser's message.
  auto parsed = parse_json_strict(R"({"busy":true,"busy":false})");
  // The refusal must come from parsing, so read_args is not called here.
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "duplicate field `busy`");
}

TEST(ArgsTest, NamedVariants) {
  // A variant can be written as its name or as an object whose one key is the name and whose value
  // is null.
  EXPECT_EQ(read_args<OpenArgs>(j(R"({"target":"signup"})"))->target, Target::Signup);
  EXPECT_EQ(read_args<OpenArgs>(j(R"({"target":{"owner_console":null}})"))->target,
            Target::OwnerConsole);
  // For objects the member count is tested first, then that the value is null, and last the name.
  // That is why {} and the two-member object are refused by count even though both names in the
  // latter exist.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"target":"shop"})",
       "unknown variant `shop`, expected one of `owner_console`, `signup`, `home`"},
      {R"({"target":{"owner_console":true}})", "invalid type: boolean `true`, expected unit variant"},
      {R"({"target":{}})", "invalid value: map with 0 entries, expected map with a single key"},
      {R"({"target":{"home":null,"signup":null}})",
       "invalid value: map with 2 entries, expected map with a single key"},
      {R"({"target":3})", "invalid type: integer `3`, expected enum Target"},
  };
  for (const auto& [text, reason] : cases) EXPECT_EQ(refusal<OpenArgs>(text), reason) << text;
}

TEST(ArgsTest, NestedRecordsNumbersAndAnyValue) {
  // Members are given out of declaration order, and inner uses the array form inside an object, so
  // each nested record picks its form independently. Its null is the absent label and 3 is copies.
  auto r = read_args<Outer>(j(R"({"payload":{"a":[1]},"list":[-1,2],"inner":[null,3]})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->inner.label.has_value());
  EXPECT_EQ(r->inner.copies, 3u);
  EXPECT_EQ(r->list, (std::vector<int64_t>{-1, 2}));
  EXPECT_EQ(dump_compact(r->payload), R"({"a":[1]})");

  // An optional member may be absent from an object, but not from an array.
  EXPECT_TRUE(read_json_value<Inner>(j(R"({"copies":1})")).ok());
  // The array stops before copies, which is required. Inner's spec does not set
  // optional_may_end_array, so even a trailing optional member would have to be present.
  EXPECT_EQ(read_json_value<Inner>(j("[null]")).error(),
            "invalid length 1, expected struct Inner with 2 elements");

  // 4294967296 is one above the largest uint32_t, 4294967295, and -1 is below its range; both have
  // the right type, so the reason is an invalid value. 1.5 is refused by type instead, as no
  // rounding is done. A null inner is not treated as an empty object, because only read_args does
  // that, and only for the top value.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"inner":{"copies":-1},"list":[],"payload":1})", "invalid value: integer `-1`, expected u32"},
      {R"({"inner":{"copies":4294967296},"list":[],"payload":1})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"inner":{"copies":1.5},"list":[],"payload":1})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"inner":null,"list":[],"payload":1})", "invalid type: null, expected struct Inner"},
      {R"({"inner":{"copies":1},"list":{},"payload":1})", "invalid type: map, expected a sequence"},
      {R"({"inner":{"copies":1},"list":[]})", "missing field `payload`"},
      // The expected names: two are joined by "or", more are listed after "one of".
      {R"({"inner":{"copies":1,"size":2},"list":[],"payload":1})",
       "unknown field `size`, expected `label` or `copies`"},
      {R"({"extra":1})", "unknown field `extra`, expected one of `inner`, `list`, `payload`"},
  };
  // refusal stops at the first fault met, so each text needs just one fault to fix its reason;
  // {"extra":1} is refused for the unknown name before the missing fields are looked at.
  for (const auto& [text, reason] : cases) EXPECT_EQ(refusal<Outer>(text), reason) << text;
}

TEST(ArgsTest, FloatingPointFieldsTakeAnyNumber) {
  EXPECT_EQ(read_args<Height>(j(R"({"mm":42.3})"))->mm, 42.3);
  EXPECT_EQ(read_args<Height>(j(R"({"mm":-5})"))->mm, -5.0);
  // The largest uint64_t has no exact double, so both sides round to the same nearest value and
  // compare equal.
  EXPECT_EQ(read_args<Height>(j(R"({"mm":18446744073709551615})"))->mm, 18446744073709551615.0);
  EXPECT_EQ(refusal<Height>(R"({"mm":"42"})"), "invalid type: string \"42\", expected f64");
  EXPECT_EQ(refusal<Height>(R"({"mm":null})"), "invalid type: null, expected f64");
}

TEST(ArgsTest, LenientRecordsSkipUnknownAndTakeDefaults) {
  // other is skipped whatever its value holds, and name is absent, so it keeps its initial text.
  auto r = read_json_value<Lenient>(j(R"({"other":[1,2],"flag":true})"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "default");
  EXPECT_TRUE(r->flag);
  // One element fills name; flag is left off the end and keeps false.
  auto a = read_json_value<Lenient>(j(R"(["x"])"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->name, "x");
  EXPECT_FALSE(a->flag);
  // skip_unknown applies to named members only: a third element is still one more than the two
  // fields and is refused.
  EXPECT_EQ(read_json_value<Lenient>(j(R"(["x",true,1])")).error(),
            "invalid length 3, expected fewer elements in array");
}

}  // namespace
}  // namespace morvat
