// The SQLite layer on a real file: values travel as bound parameters whatever they hold,
// NULL and text round-trip, a transaction left without commit rolls back, and failures
// carry SQLite's own message; a new database and its journal and WAL files are the user's
// alone.
#include "stores/sqlite.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavlin::sqlite {
namespace {

// Each test gets its own folder and file. The member order matters: dir is built before db, so the
// folder exists when the file is opened, and destroyed after it, so the connection closes first.
class SqliteTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Database db{dir / "t.db"};
  void SetUp() override { db.exec("CREATE TABLE t (a INTEGER, b TEXT, c REAL)"); }
  // COUNT(*) yields one row even for an empty table, so -1 can only mean that the query gave no
  // row and is never a real count.
  std::int64_t rows() {
    auto s = db.prepare("SELECT COUNT(*) FROM t");
    return s.step() ? s.int64(0) : -1;
  }
};

TEST_F(SqliteTest, BoundValuesAreStoredAsTheyAre) {
  const std::string hostile = "x'); DROP TABLE t; --";
  // The length is given because the constructor without it would stop at the NUL and leave just
  // "a".
  const std::string with_nul("a\0b", 3);
  db.prepare("INSERT INTO t VALUES (?1, ?2, ?3)").bind_all(-5, hostile, 2.5).run();
  db.prepare("INSERT INTO t VALUES (?1, ?2, ?3)")
      .bind_all(std::optional<std::int64_t>{}, with_nul, std::nullopt)
      .run();
  // Counts the last statement alone: two rows were inserted by now, one by each.
  EXPECT_EQ(db.changes(), 1);
  auto s = db.prepare("SELECT a, b, c FROM t ORDER BY rowid");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.int64(0), -5);
  EXPECT_EQ(s.text(1), hostile);
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.optional_int64(0), std::nullopt);
  EXPECT_EQ(s.text(1), with_nul);
  EXPECT_TRUE(s.is_null(2));
  // NULL reads as empty text, so text() cannot tell it from a stored "" and is_null() has to.
  EXPECT_EQ(s.text(2), "");
  EXPECT_FALSE(s.step());
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  {
    Transaction tx(db);
    db.exec("INSERT INTO t (a) VALUES (1)");
  }
  // Read on the connection that made the insert, which would see its own uncommitted row; 0
  // therefore proves a rollback, not just a missing commit.
  EXPECT_EQ(rows(), 0);
  {
    Transaction tx(db);
    db.exec("INSERT INTO t (a) VALUES (1)");
    tx.commit();
  }
  EXPECT_EQ(rows(), 1);
}

TEST_F(SqliteTest, FailuresCarrySqlitesMessage) {
  try {
    // Column names are resolved when the statement is compiled, so prepare() throws before any
    // step.
    db.prepare("SELECT nope FROM t");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no such column: nope");
  }
  EXPECT_THROW(db.exec("INSERT INTO missing VALUES (1)"), Error);
  EXPECT_THROW(Database(dir / "no" / "such" / "folder.db"), Error);
}

TEST_F(SqliteTest, ANewDatabaseAndItsSideFilesAreTheUsersAlone) {
  namespace fs = std::filesystem;
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  constexpr auto owner = fs::perms::owner_read | fs::perms::owner_write;
  for (const char* journal : {"DELETE", "WAL"}) {
    const fs::path path = dir / (std::string(journal) + ".db");
    Database d(path);
    d.exec((std::string("PRAGMA journal_mode=") + journal).c_str());
    d.exec("CREATE TABLE x (a)");
    // Left open while the files are checked: in DELETE mode the end of the transaction removes the
    // journal, and closing the last connection removes the WAL files.
    Transaction open_write(d);
    d.exec("INSERT INTO x VALUES (randomblob(100000))");  // spills to the journal or the WAL
    const std::vector<fs::path> side =
        std::string(journal) == "WAL"
            ? std::vector<fs::path>{path.string() + "-wal", path.string() + "-shm"}
            : std::vector<fs::path>{path.string() + "-journal"};
    EXPECT_EQ(mode(path), owner) << journal;
    for (const auto& f : side) {
      ASSERT_TRUE(fs::exists(f)) << f;
      EXPECT_EQ(mode(f), owner) << f;
    }
  }
}

TEST_F(SqliteTest, AClosedSharedConnectionRefusesUse) {
  SharedConnection conn(Database(dir / "shared.db"));
  EXPECT_TRUE(conn.is_open());
  EXPECT_EQ(conn.use([](Database& d) {
    d.exec("CREATE TABLE IF NOT EXISTS x (a)");
    return 7;
  }),
            7);
  conn.close();
  conn.close();
  EXPECT_FALSE(conn.is_open());
  // The callback would return 1, so -1 shows that the fallback was used.
  EXPECT_EQ(conn.use_or(-1, [](Database&) { return 1; }), -1);
  EXPECT_THROW(conn.use([](Database&) {}), Error);
}

}  // namespace
}  // namespace tavlin::sqlite
