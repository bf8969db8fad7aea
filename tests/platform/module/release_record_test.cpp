// Signed release records and what the player's side takes with them: a
// record is read only under a trusted signature, and a release is taken only
// for this game and kind, never older than what is stored, under the number
// the main document announces, and with the very bytes the record describes.
#include "platform/module/release_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/json/read_version.h"
#include "platform/module/release_digest.h"
#include "platform/module/release_rules.h"
#include "platform/storage/atomic_file.h"

namespace tarvix {
namespace {

using platform::RecordCheck;
using platform::ReleaseKind;
using platform::ReleaseRecord;

// The pair is made on the first call and kept for the life of the process. Signing and verifying
// call this separately, so a fresh pair on each call would make good records fail.
const platform::KeyPair& Publisher() {
  static const platform::KeyPair pair = platform::GenerateKeyPair();
  return pair;
}
// A second pair, equally valid, for records that are well signed but by a key the reader does not
// trust.
const platform::KeyPair& Stranger() {
  static const platform::KeyPair pair = platform::GenerateKeyPair();
  return pair;
}

platform::Sha256 DigestOf(std::string_view bytes) {
  platform::ReleaseDigest digest;
  digest.Update(bytes);
  return digest.Digest();
}

// Size and digest are taken from the same bytes, so the record describes file exactly. Version,
// kind and game are free, which lets a test vary one of them while the others stay right.
ReleaseRecord RecordOf(std::string_view file, int version, ReleaseKind kind = ReleaseKind::Module,
                       std::string game = "Tarvix") {
  return {kind, std::move(game), version, file.size(), DigestOf(file)};
}

std::string Signed(const ReleaseRecord& record, const platform::KeyPair& by = Publisher()) {
  return platform::SignReleaseRecord(record, by.secretKey);
}

// Changes the first occurrence only. When from is absent the test fails but the text comes back
// unchanged, because replace() at npos would throw and hide the message. Without the check, a case
// whose edit missed its target would test an unedited record.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The body of a signed record, without its signature line.
std::string BodyOf(const std::string& signedText) {
  // Searches from the end, so the cut falls at the last "signature " in the text. The newline that
  // closes the line before it stays in the body.
  return signedText.substr(0, signedText.rfind("signature "));
}

TEST(ReleaseRecordTest, ASignedRecordReadsBackAsPlainText) {
  const ReleaseRecord record = RecordOf("hello", 7);
  const std::string text = Signed(record);
  // The exact text is pinned, with its field order and line ends, because the signature covers
  // text: a writer that laid out the same values differently would produce other bytes. Size 5 is
  // the length of "hello".
  const std::string head = "tarvix release record 1\nkind module\ngame Tarvix\nversion 7\nsize 5\nsha256 " +
                           platform::Sha256Hex(record.sha256) + "\nsignature ";
  // rfind with position 0 can match only at the very start, so this is a prefix test. The
  // signature that follows is left out, since the key differs from run to run.
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  const auto verdict = platform::VerifyReleaseRecord(text, Publisher().publicKey);
  ASSERT_TRUE(verdict.Ok()) << verdict.message;
  EXPECT_EQ(verdict.record.kind, ReleaseKind::Module);
  EXPECT_EQ(verdict.record.game, "Tarvix");
  EXPECT_EQ(verdict.record.version, 7);
  EXPECT_EQ(verdict.record.size, 5u);
  EXPECT_EQ(verdict.record.sha256, record.sha256);
  EXPECT_EQ(verdict.keyId, platform::PublicKeyId(Publisher().publicKey));

  // The longest name and numbers still fit the reader's size cap.
  const ReleaseRecord largest{ReleaseKind::Bundle, std::string(128, 'n'), 2147483647, platform::kReleaseMaxFileSize,
                              record.sha256};
  EXPECT_TRUE(platform::VerifyReleaseRecord(Signed(largest), Publisher().publicKey).Ok());

  // While a key is rotated a build may trust two; each verifies its own records.
  const platform::PublicKey both[] = {Stranger().publicKey, Publisher().publicKey};
  // The Publisher's key stands second in the list, so this passes only if the reader goes beyond
  // the first key.
  EXPECT_TRUE(platform::VerifyReleaseRecord(text, both).Ok());
  EXPECT_TRUE(platform::VerifyReleaseRecord(Signed(record, Stranger()), both).Ok());
}

TEST(ReleaseRecordTest, DamagedForeignOrMalformedRecordsAreRefused) {
  const std::string good = Signed(RecordOf("hello", 7));
  const std::string body = BodyOf(good);
  // Key ids in the form the record text spells them, so that a case can swap one for the other.
  const std::string strangerIdHex =
      platform::ToHex(platform::PublicKeyId(Stranger().publicKey).data(), platform::KeyId{}.size());
  const std::string publisherIdHex =
      platform::ToHex(platform::PublicKeyId(Publisher().publicKey).data(), platform::KeyId{}.size());
  // Signs any text, even one that no ReleaseRecord could produce. The signature is then good and
  // the refusal has to come from reading the fields.
  auto signBody = [](const std::string& b) { return platform::SignReleaseRecordBody(b, Publisher().secretKey); };
  const std::string digestHex = platform::Sha256Hex(DigestOf("hello"));
  std::string upperDigestHex = digestHex;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char& c : upperDigestHex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string flippedSignature = good;
  // The text ends with a newline, so the last digit of the signature is the character before it.
  // It is swapped for another valid digit: the line keeps its form, and the result is BadSignature
  // instead of Malformed.
  char& lastDigit = flippedSignature[flippedSignature.size() - 2];
  lastDigit = lastDigit == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string text;
    RecordCheck check;
  };
  // A stranger's record is OtherKey while it names its own key; with our key id written in, the
  // reader tries our key and finds BadSignature. One extra newline is Malformed, a thousand are
  // TooLarge. For the short digest, three characters are dropped, the newline and two digits, and
  // the newline is put back, so 62 of the 64 digits remain.
  const Case cases[] = {
      {"empty", "", RecordCheck::Empty},
      {"too long", good + std::string(1000, '\n'), RecordCheck::TooLarge},
      {"not a record", "hello\n", RecordCheck::Malformed},
      {"a later format", signBody(Replaced(body, "record 1\n", "record 2\n")), RecordCheck::UnsupportedFormat},
      {"another key", Signed(RecordOf("hello", 7), Stranger()), RecordCheck::OtherKey},
      {"another key naming ours", Replaced(Signed(RecordOf("hello", 7), Stranger()), strangerIdHex, publisherIdHex),
       RecordCheck::BadSignature},
      {"version raised after signing", Replaced(good, "version 7", "version 9"), RecordCheck::BadSignature},
      {"signature damaged", flippedSignature, RecordCheck::BadSignature},
      {"signature line cut", body, RecordCheck::Malformed},
      {"a byte after the signature", good + "\n", RecordCheck::Malformed},
      {"key id in upper case", Replaced(good, publisherIdHex, std::string(16, 'A')), RecordCheck::Malformed},
      // Signed as they stand, so only the strict reading of the fields refuses them.
      {"version 1e300", signBody(Replaced(body, "version 7", "version 1e300")), RecordCheck::Malformed},
      {"version -1", signBody(Replaced(body, "version 7", "version -1")), RecordCheck::Malformed},
      {"version 2147483648", signBody(Replaced(body, "version 7", "version 2147483648")), RecordCheck::Malformed},
      {"version 007", signBody(Replaced(body, "version 7", "version 007")), RecordCheck::Malformed},
      {"version empty", signBody(Replaced(body, "version 7", "version ")), RecordCheck::Malformed},
      {"another kind word", signBody(Replaced(body, "kind module", "kind script")), RecordCheck::Malformed},
      {"a path as game", signBody(Replaced(body, "game Tarvix", "game ../x")), RecordCheck::Malformed},
      {"size 0", signBody(Replaced(body, "size 5", "size 0")), RecordCheck::Malformed},
      {"size past 64 bits", signBody(Replaced(body, "size 5", "size 99999999999999999999")), RecordCheck::Malformed},
      {"digest cut short", signBody(body.substr(0, body.size() - 3) + "\n"), RecordCheck::Malformed},
      {"digest in upper case", signBody(Replaced(body, digestHex, upperDigestHex)), RecordCheck::Malformed},
      {"an unknown line", signBody(body + "expires 2027-01-01\n"), RecordCheck::Malformed},
      {"lines out of order", signBody(Replaced(Replaced(body, "kind module\n", ""), "size 5\n", "size 5\nkind module\n")),
       RecordCheck::Malformed},
      {"carriage returns", signBody(Replaced(body, "game Tarvix\n", "game Tarvix\r\n")), RecordCheck::Malformed},
  };
  for (const Case& c : cases) {
    const auto verdict = platform::VerifyReleaseRecord(c.text, Publisher().publicKey);
    EXPECT_EQ(verdict.check, c.check) << c.name << ": " << verdict.message;
    EXPECT_FALSE(verdict.message.empty()) << c.name;
  }
}

TEST(ReleaseRecordTest, DigestFedInPiecesMatchesOnlyTheWholeExactFile) {
  std::string file(300000, '\0');
  // The values run through 0 to 250 and repeat every 251 bytes. The piece size below is not a
  // multiple of 251, so neighbouring pieces differ, and one that was skipped, repeated or
  // misplaced would change the digest.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 % 251);
  const ReleaseRecord record = RecordOf(file, 1);
  platform::ReleaseDigest digest;
  // 4093 does not divide 300000: 73 full pieces make 298789 bytes, and substr shortens the last
  // one to 1211.
  for (std::size_t at = 0; at < file.size(); at += 4093) {
    EXPECT_FALSE(digest.Matches(record));
    digest.Update(std::string_view(file).substr(at, 4093));
    // This also runs after the last piece, when the count equals the recorded size: reaching the
    // size is not an overrun, and one byte more, added below, is.
    EXPECT_FALSE(digest.Overruns(record));
  }
  EXPECT_TRUE(digest.Matches(record));
  EXPECT_TRUE(digest.Matches(record)) << "checking the digest must not consume it";
  digest.Update("x");
  EXPECT_TRUE(digest.Overruns(record));
  EXPECT_FALSE(digest.Matches(record));
  // A stored file is checked the same way, read from its folder in pieces.
  const auto path = std::filesystem::temp_directory_path() / ("tarvix-release-digest-" + std::to_string(::getpid()));
  ASSERT_TRUE(platform::WriteFileAtomically(path, file));
  EXPECT_TRUE(platform::StoredFileMatchesRecord(path, record));
  // Drops the first byte and adds one at the end, so the length is still 300000 and only the
  // digest can tell the files apart.
  ASSERT_TRUE(platform::WriteFileAtomically(path, file.substr(1) + "x"));
  EXPECT_FALSE(platform::StoredFileMatchesRecord(path, record));
  std::filesystem::remove(path);
  // A file that is not there simply does not match; no exception is expected.
  EXPECT_FALSE(platform::StoredFileMatchesRecord(path, record));
  // SHA-256 of "abc", as published with the algorithm.
  EXPECT_EQ(platform::Sha256Hex(DigestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The whole check the player's side makes for one offered file, as words.
std::string Offer(const std::string& recordText, const std::string& file, ReleaseKind kind, int stored,
                  const std::string& announcedJson) {
  // The order matters: nothing in the record is used until its signature has been verified, then
  // its fields are judged, and the file's bytes are compared last.
  const auto verdict = platform::VerifyReleaseRecord(recordText, Publisher().publicKey);
  if (!verdict.Ok()) return "bad record";
  const auto doc = platform::Json::Parse("{\"v\": " + announcedJson + "}");
  // The announced number passes through ReadVersion, so one that is not a plain integer in range
  // reaches JudgeRelease as absent. That is how 1e300 ends as "not announced".
  const auto ruling = platform::JudgeRelease(verdict.record, kind, "Tarvix", stored, platform::ReadVersion((*doc)["v"]));
  switch (ruling) {
    case platform::ReleaseRuling::Take:
      // Take settles the record only. The offer still fails here if the bytes are not the ones the
      // record describes.
      return platform::FileMatchesRecord(file, verdict.record) ? "taken" : "file does not match";
    case platform::ReleaseRuling::OtherKind:
      return "other kind";
    case platform::ReleaseRuling::OtherGame:
      return "other game";
    case platform::ReleaseRuling::Rollback:
      return "rollback";
    case platform::ReleaseRuling::Replay:
      return "replay";
    case platform::ReleaseRuling::NotAnnounced:
      return "not announced";
  }
  // Reached only if the ruling is none of the values above. No case expects "?", so a ruling added
  // without a word here would show up as a failure.
  return "?";
}

TEST(ReleaseRecordTest, OnlyTheAnnouncedNewerReleaseOfThisGameIsTaken) {
  // Releases 1 to 3 of the module and release 3 of the bundle; the player stores release 2.
  const std::string file1 = "module of release 1", file2 = "module of release 2", file3 = "module of release 3!";
  const std::string bundle3 = "bundle of release 3";
  const std::string record1 = Signed(RecordOf(file1, 1)), record2 = Signed(RecordOf(file2, 2));
  const std::string record3 = Signed(RecordOf(file3, 3));
  const int stored = 2;
  struct Case {
    const char* name;
    std::string record;
    std::string file;
    std::string announced;  // JSON text of the main document's number
    const char* outcome;
    // Has a default so that the module cases can leave it out; the one case that asks for a bundle
    // sets it.
    ReleaseKind kind = ReleaseKind::Module;
  };
  // With release 2 stored, record 1 is a rollback whether 3 or 2 is announced. A record that is
  // not older than the stored one but differs from the announced number is a replay: record 2
  // announced as 3, or record 3 announced as 2. Record 2 announced as 2 is taken, so fetching the
  // stored release again is allowed.
  const Case cases[] = {
      {"the next release", record3, file3, "3", "taken"},
      {"the stored release again", record2, file2, "2", "taken"},
      {"an older release offered as newer", record1, file1, "3", "rollback"},
      {"an older release under the stored number", record1, file1, "2", "rollback"},
      {"the stored release offered as newer", record2, file2, "3", "replay"},
      {"a newer release under an older number", record3, file3, "2", "replay"},
      {"announced as \"1e300\"", record3, file3, "\"1e300\"", "not announced"},
      {"announced as 1e300", record3, file3, "1e300", "not announced"},
      {"a record saying 1e300",
       platform::SignReleaseRecordBody(Replaced(BodyOf(record3), "version 3", "version 1e300"), Publisher().secretKey),
       file3, "1e300", "bad record"},
      {"signed by another key", Signed(RecordOf(file3, 3), Stranger()), file3, "3", "bad record"},
      {"another game's release", Signed(RecordOf(file3, 3, ReleaseKind::Module, "Other")), file3, "3", "other game"},
      {"a bundle's record for the module", Signed(RecordOf(bundle3, 3, ReleaseKind::Bundle)), bundle3, "3",
       "other kind"},
      {"the module's record for the bundle", record3, file3, "3", "other kind", ReleaseKind::Bundle},
      {"a byte changed", record3, Replaced(file3, "3", "4"), "3", "file does not match"},
      {"cut short", record3, file3.substr(0, file3.size() - 1), "3", "file does not match"},
      {"a byte more", record3, file3 + "!", "3", "file does not match"},
      {"a newer record with an older file", record3, file1, "3", "file does not match"},
  };
  for (const Case& c : cases) EXPECT_EQ(Offer(c.record, c.file, c.kind, stored, c.announced), c.outcome) << c.name;
}

TEST(ReleaseRecordTest, RecordAddressIsTheFileAddressWithItsSuffix) {
  struct Case {
    const char* file;
    const char* record;
  };
  // The suffix belongs to the path, so it goes in before a query or a fragment. In the last
  // address the question mark comes after the #, which makes it part of the fragment, and the
  // suffix must go before the #.
  const Case cases[] = {
      {"http://127.0.0.1:8000/TarvixModule.tvxm", "http://127.0.0.1:8000/TarvixModule.tvxm.record"},
      {"http://127.0.0.1/b.zip?token=a.b", "http://127.0.0.1/b.zip.record?token=a.b"},
      {"http://127.0.0.1/b.zip#x?y", "http://127.0.0.1/b.zip.record#x?y"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ReleaseRecordUrl(c.file), c.record) << c.file;
}

}  // namespace
}  // namespace tarvix
