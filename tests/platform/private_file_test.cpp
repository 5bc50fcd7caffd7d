// The private durable files on the system they run on (Linux, and Windows under Wine): whole
// writes through a temporary, the backup rotation, a kept file never replaced, bounded reads,
// and on POSIX the owner-only modes.
#include "platform/private_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tavlin {
namespace {
namespace fs = std::filesystem;

// A name outside ASCII: the wide calls on Windows must keep it.
const fs::path NAME = fs::path(u8"configuración_ñ.json");

TEST(PrivateFile, WriteReplacesWholeAndLeavesNoTemporary) {
  test::TempDir dir;
  const fs::path file = dir.path() / NAME;
  // The answer is an error code that is false on success, so ASSERT_FALSE means the write worked.
  ASSERT_FALSE(write_private_file(file, "primero"));
  ASSERT_FALSE(write_private_file(file, "segundo, más largo"));
  EXPECT_EQ(test::read_file(file), "segundo, más largo");
  // Joining native strings keeps the name in the platform's own character type, so the accented
  // name is not converted to a narrow encoding on Windows.
  EXPECT_FALSE(fs::exists(fs::path(file.native() + fs::path(".tmp").native())));
  // Exactly one entry in the folder also rules out a temporary under some other name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PrivateFile, BackupTakesTheOldFile) {
  test::TempDir dir;
  const fs::path file = dir / "config.json";
  const fs::path bak = dir / "config.json.bak";
  // With no old file the rotation is skipped without an error, and no empty backup appears.
  ASSERT_FALSE(
      write_private_file(file, "uno", existing_file::replace, bak));  // nothing to rotate yet
  EXPECT_FALSE(fs::exists(bak));
  ASSERT_FALSE(write_private_file(file, "dos", existing_file::replace, bak));
  EXPECT_EQ(test::read_file(file), "dos");
  EXPECT_EQ(test::read_file(bak), "uno");
}

TEST(PrivateFile, KeptFileIsNeverReplaced) {
  test::TempDir dir;
  const fs::path file = dir / "secret.key";
  // Keeping an existing file still creates one when there is none.
  ASSERT_FALSE(write_private_file(file, "clave-1", existing_file::keep));
  // The refusal has its own code, so a caller can tell that a key is already there from a write
  // that failed. The temporary must be gone after a refusal too.
  EXPECT_EQ(write_private_file(file, "clave-2", existing_file::keep), std::errc::file_exists);
  EXPECT_EQ(test::read_file(file), "clave-1");
  EXPECT_FALSE(fs::exists(dir / "secret.key.tmp"));
}

TEST(PrivateFile, FailedWriteAnswersTheErrorAndChangesNothing) {
  test::TempDir dir;
  const fs::path file = dir / "falta" / "config.json";  // its folder does not exist
  // Any error will do here. The writer does not create the missing parent folder, which the next
  // check confirms.
  EXPECT_TRUE(write_private_file(file, "x"));
  EXPECT_FALSE(fs::exists(dir / "falta"));
}

TEST(PrivateFile, ReadIsBoundedAndTellsAMissingFile) {
  test::TempDir dir;
  const fs::path file = dir.path() / NAME;
  EXPECT_EQ(read_private_file(file, 16).error, std::errc::no_such_file_or_directory);
  ASSERT_FALSE(write_private_file(file, std::string(32, 'a')));
  // The limit is inclusive: 32 bytes fit a limit of 32, while a limit of 31 gives file_too_large
  // and no partial text.
  const private_read exact = read_private_file(file, 32);
  EXPECT_FALSE(exact.error);
  EXPECT_EQ(exact.text, std::string(32, 'a'));
  const private_read over = read_private_file(file, 31);
  EXPECT_EQ(over.error, std::errc::file_too_large);
  EXPECT_TRUE(over.text.empty());
  ASSERT_FALSE(write_private_file(file, ""));
  // An empty file and a missing one both give empty text; only the error tells them apart.
  const private_read empty = read_private_file(file, 31);
  EXPECT_FALSE(empty.error);
  EXPECT_TRUE(empty.text.empty());
}

TEST(PrivateFile, CreateLeavesAnExistingFileAlone) {
  test::TempDir dir;
  const fs::path file = dir / "tavlin.log";
  ASSERT_FALSE(create_private_file(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  test::write_file(file, "registro");
  // A file that already exists counts as success and is not truncated, unlike a write that keeps
  // the old file, which answers file_exists.
  ASSERT_FALSE(create_private_file(file));
  EXPECT_EQ(test::read_file(file), "registro");
}

TEST(PrivateFile, FolderIsMadeOnceAndAFileIsNoFolder) {
  test::TempDir dir;
  EXPECT_FALSE(create_private_folder(dir / "Tavlin"));
  // Asking again for a folder that exists is a success, so callers need not check first.
  EXPECT_FALSE(create_private_folder(dir / "Tavlin"));
  EXPECT_TRUE(fs::is_directory(dir / "Tavlin"));
  test::write_file(dir / "archivo", "");
  EXPECT_EQ(create_private_folder(dir / "archivo"), std::errc::not_a_directory);
}

#ifndef _WIN32
constexpr fs::perms OWNER_RW = fs::perms::owner_read | fs::perms::owner_write;

// Looks at the entry itself rather than a link's target, and keeps only the nine read, write and
// execute bits, so set-id and sticky bits do not affect the comparisons.
fs::perms mode_of(const fs::path& p) {
  return fs::symlink_status(p).permissions() & fs::perms::all;
}

TEST(PrivateFile, PosixModesAreTheOwnersAlone) {
  test::TempDir dir;
  const fs::path file = dir / "runtime.json";
  // A temporary left wide open by an earlier run does not carry its mode over.
  test::write_file(dir / "runtime.json.tmp", "viejo");
  fs::permissions(dir / "runtime.json.tmp", fs::perms::all);
  ASSERT_FALSE(write_private_file(file, "{}"));
  // Had the old temporary been reused with its mode, the finished file would have ended up as
  // 0777.
  EXPECT_EQ(mode_of(file), OWNER_RW);
  ASSERT_FALSE(create_private_file(dir / "nuevo.log"));
  EXPECT_EQ(mode_of(dir / "nuevo.log"), OWNER_RW);
  ASSERT_FALSE(create_private_folder(dir / "Tavlin"));
  // A folder also needs the owner's execute bit, without which its entries can't be reached: 0700,
  // not 0600.
  EXPECT_EQ(mode_of(dir / "Tavlin"), fs::perms::owner_all);
}

TEST(PrivateFile, PosixReadNarrowsAWidenedFileAndFollowsNoLink) {
  test::TempDir dir;
  const fs::path file = dir / "secret.key";
  ASSERT_FALSE(write_private_file(file, "k"));
  // Adds to the existing bits, taking the file from 0600 to 0644.
  fs::permissions(file, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  // The read succeeds and narrows the mode as a side effect, which the next line checks.
  EXPECT_EQ(read_private_file(file, 8).text, "k");
  EXPECT_EQ(mode_of(file), OWNER_RW);
  fs::create_symlink(file, dir / "enlace");
  // The target was just read with this same limit, so only the link can be the reason for the
  // error.
  EXPECT_TRUE(read_private_file(dir / "enlace", 8).error);
}

TEST(PrivateFile, PosixNarrowingSaysWhatItChanged) {
  test::TempDir dir;
  const fs::path file = dir / "stats.db";
  test::write_file(file, "");
  // Set explicitly so that the starting mode does not depend on the umask of whoever runs the
  // tests.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  narrowing n;
  ASSERT_FALSE(narrow_to_owner(file, n));
  EXPECT_TRUE(n.narrowed);
  // Both modes are octal permission bits: 0644 loses the read bits of group and others (044) and
  // becomes 0600.
  EXPECT_EQ(n.from, 0644u);
  EXPECT_EQ(n.to, 0600u);
  // The same object is passed again with narrowed still true, so the call must reset it and not
  // only set it.
  ASSERT_FALSE(narrow_to_owner(file, n));
  EXPECT_FALSE(n.narrowed);  // already the owner's alone
}
#endif

}  // namespace
}  // namespace tavlin
