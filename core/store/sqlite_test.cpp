// The SQLite wrappers and the one mapping of failures to error kinds.
#include "core/store/sqlite.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/store/store_errors.hpp"
#include "core/store/store_test_support.hpp"

namespace morvat {
namespace {

using sql::SqliteError;

// Extended codes carry their primary code in the low byte, so SQLITE_CORRUPT_INDEX (779) is judged
// as 11, SQLITE_CORRUPT. Codes without a kind of their own, kNotSqlite included, fall to
// STORE_SQLITE.
TEST(CoreErrorFromSqlite, ClassifiesByPrimaryCode) {
  struct Case {
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {SQLITE_CORRUPT, "STORE_CORRUPT"},       {SQLITE_CORRUPT_INDEX, "STORE_CORRUPT"},
      {SQLITE_CORRUPT_VTAB, "STORE_CORRUPT"},  {SQLITE_NOTADB, "STORE_CORRUPT"},
      {SQLITE_FULL, "STORE_FULL"},             {SQLITE_IOERR, "STORE_SQLITE"},
      {SQLITE_IOERR_WRITE, "STORE_SQLITE"},    {SQLITE_IOERR_FSYNC, "STORE_SQLITE"},
      {SQLITE_BUSY, "STORE_SQLITE"},           {SQLITE_CANTOPEN, "STORE_SQLITE"},
      {SQLITE_CONSTRAINT_UNIQUE, "STORE_SQLITE"}, {SqliteError::kNotSqlite, "STORE_SQLITE"},
  };
  for (const auto& c : cases) {
    const CoreError e = core_error_from_sqlite(SqliteError{c.code, "detail"});
    EXPECT_STREQ(core_error_code(e), c.expected) << c.code;
  }
  // Each kind puts its own sentence before SQLite's detail; the three checks cover one message per
  // kind.
  EXPECT_EQ(core_error_from_sqlite(SqliteError{SQLITE_FULL, "disk"}).message(),
            "no space left to save local data: disk");
  EXPECT_EQ(core_error_from_sqlite(SqliteError{SQLITE_NOTADB, "x"}).message(),
            "the local database is damaged: x");
  EXPECT_EQ(core_error_from_sqlite(SqliteError{SQLITE_BUSY, "y"}).message(),
            "local database error: y");
}

TEST(CoreErrorFromIo, CarriesTheSystemTextAndCode) {
  const CoreError e = core_error_from_io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_STREQ(core_error_code(e), "IO_ERROR");
  // The number is the raw error code; 2 is ENOENT.
  EXPECT_EQ(e.message(), "file system error: No such file or directory (os error 2)");
}

TEST(ParseStoredJson, KeepsOrderAndRefusesDamage) {
  // The keys are deliberately not in alphabetical order: a parser that sorted them would dump a
  // first.
  auto ok = parse_stored_json(R"({"b":1,"a":[2]})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(dump_compact(*ok), R"({"b":1,"a":[2]})");
  // A document cut off in the middle, as a damaged row might hold. It gets its own error kind,
  // apart from a corrupt database file.
  auto bad = parse_stored_json("{\"a\":");
  ASSERT_FALSE(bad);
  EXPECT_STREQ(core_error_code(bad.error()), "STORED_DATA_INVALID");
  EXPECT_NE(bad.error().message().find("stored data is invalid: "), std::string::npos);
  // The message keeps the parser's position, which helps to find the damage.
  EXPECT_NE(bad.error().message().find("line 1"), std::string::npos);

  // The third text is no JSON, and it fails the whole batch although valid documents stand on both
  // sides of it.
  auto docs = parse_stored_documents({"{}", "[1]", "nope", "{}"});
  ASSERT_FALSE(docs);
  EXPECT_STREQ(core_error_code(docs.error()), "STORED_DATA_INVALID");
}

class SqliteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a private in-memory database that vanishes when the connection closes.
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    sqlite3_extended_result_codes(db_, 1);
    // One row with a column for each storage class. The 2.0 is a whole number on purpose, and k
    // has a primary key so that a repeated insert fails.
    testing::must_exec(db_, "CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT) STRICT;"
                            "INSERT INTO t VALUES (7, 2.0, 'x', x'00', NULL);"
                            "CREATE TABLE k (v INTEGER PRIMARY KEY)");
  }
  // sqlite3_close refuses while statements are still open. Those of a test are locals of its body,
  // so they are finalised before this runs.
  void TearDown() override { sqlite3_close(db_); }
  sqlite3* db_ = nullptr;
};

TEST_F(SqliteFixture, TypedReadsNeverConvert) {
  auto st = sql::Statement::prepare(db_, "SELECT i, r, s, b, n FROM t");
  ASSERT_TRUE(st);
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(*st->int64(0), 7);
  EXPECT_TRUE(*st->boolean(0));
  EXPECT_EQ(*st->text(2), "x");
  EXPECT_EQ(*st->optional_text(4), std::nullopt);
  EXPECT_EQ(*st->optional_int64(4), std::nullopt);

  // 2.0 would convert to 2 without loss, yet it is refused: the storage class decides, not the
  // value.
  auto real_as_int = st->int64(1);
  ASSERT_FALSE(real_as_int);
  EXPECT_EQ(real_as_int.error().message, "column 1 (r) holds REAL, expected INTEGER");
  // A failure of the reading rules has no SQLite code but is still reported to callers as a store
  // error.
  EXPECT_STREQ(core_error_code(core_error_from_sqlite(real_as_int.error())), "STORE_SQLITE");
  EXPECT_FALSE(st->text(0));            // INTEGER is not text
  EXPECT_FALSE(st->int64(2));           // TEXT is not an integer
  EXPECT_FALSE(st->text(3));            // BLOB
  auto null_text = st->text(4);         // NULL in a required column
  ASSERT_FALSE(null_text);
  EXPECT_EQ(null_text.error().message, "column 4 (n) holds NULL, expected TEXT");
  // Optional means that NULL is allowed, not that other types are.
  EXPECT_FALSE(st->optional_int64(1));  // REAL in an optional integer
}

TEST_F(SqliteFixture, TextThatIsNotUtf8IsRefused) {
  // The cast relabels the bytes as text without checking them; the byte ff can't occur in UTF-8.
  testing::must_exec(db_, "UPDATE t SET s = CAST(x'ff41' AS TEXT)");
  auto st = sql::Statement::prepare(db_, "SELECT s FROM t");
  ASSERT_TRUE(*st->step());
  EXPECT_FALSE(st->text(0));
}

TEST_F(SqliteFixture, ParameterCountIsChecked) {
  auto st = sql::Statement::prepare(db_, "SELECT * FROM t WHERE s = ?1");
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->expect_parameters(1));
  // One parameter is declared and none is offered. The mismatch is found before anything is bound,
  // so the code is kNotSqlite.
  auto wrong = st->expect_parameters(0);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, SqliteError::kNotSqlite);
}

TEST_F(SqliteFixture, TransactionGuardRollsBackOnEveryEarlyExit) {
  // Early return after a failed statement.
  auto failing = [&]() -> Status<CoreError> {
    MORVAT_TRY(tx, sql::Transaction::begin_immediate(db_));
    // The first insert succeeds, so the rollback has a row to remove.
    MORVAT_CHECK(sql::exec(db_, "INSERT INTO k VALUES (1)"));
    MORVAT_CHECK(sql::exec(db_, "INSERT INTO k VALUES (1)"));  // unique violation
    MORVAT_CHECK(tx.commit());
    return Unit{};
  };
  auto r = failing();
  ASSERT_FALSE(r);
  EXPECT_STREQ(core_error_code(r.error()), "STORE_SQLITE");
  // Autocommit is back on, so the guard ended the transaction when the lambda returned early.
  EXPECT_EQ(sqlite3_get_autocommit(db_), 1);
  EXPECT_EQ(testing::query_int(db_, "SELECT COUNT(*) FROM k"), 0);

  // Unwinding from an exception.
  EXPECT_THROW(
      {
        auto tx = sql::Transaction::begin_immediate(db_);
        ASSERT_TRUE(tx);
        testing::must_exec(db_, "INSERT INTO k VALUES (2)");
        throw std::runtime_error("boom");
      },
      std::runtime_error);
  EXPECT_EQ(sqlite3_get_autocommit(db_), 1);
  // Row 2 is gone as well: unwinding destroyed the guard before the exception reached
  // EXPECT_THROW.
  EXPECT_EQ(testing::query_int(db_, "SELECT COUNT(*) FROM k"), 0);

  // A committed transaction keeps its work.
  {
    auto tx = sql::Transaction::begin_immediate(db_);
    testing::must_exec(db_, "INSERT INTO k VALUES (3)");
    ASSERT_TRUE(tx->commit());
  }
  // Just row 3 is counted, since rows 1 and 2 were rolled back above.
  EXPECT_EQ(testing::query_int(db_, "SELECT COUNT(*) FROM k"), 1);
}

TEST_F(SqliteFixture, NestedBeginFailsWithoutDisturbingTheOuterTransaction) {
  auto outer = sql::Transaction::begin_immediate(db_);
  ASSERT_TRUE(outer);
  // SQLite refuses BEGIN inside a transaction. The failed result holds no Transaction, so no
  // destructor can roll back the outer one.
  auto inner = sql::Transaction::begin_immediate(db_);
  EXPECT_FALSE(inner);
  // Autocommit 0 shows that the outer transaction is still open, and its commit then succeeds.
  EXPECT_EQ(sqlite3_get_autocommit(db_), 0);
  ASSERT_TRUE(outer->commit());
}

}  // namespace
}  // namespace morvat
