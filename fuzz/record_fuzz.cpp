// Release records on any bytes: as served, they are refused without a crash;
// signed as a record's body, the strict field reader runs on them, and what it
// accepts writes back to the very same record text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/module/release_record.h"
#include "platform/module/release_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvix::platform;
  static const KeyPair publisher = GenerateKeyPair();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)VerifyReleaseRecord(text, publisher.publicKey);
  (void)ReleaseRecordUrl(text);

  if (size > kReleaseRecordMaxSize) return 0;
  const std::string signedText = SignReleaseRecordBody(text, publisher.secretKey);
  const RecordVerdict verdict = VerifyReleaseRecord(signedText, publisher.publicKey);
  if (!verdict.Ok()) return 0;
  // One spelling per record: anything else would be a second reading of the same signature.
  if (SignReleaseRecord(verdict.record, publisher.secretKey) != signedText) std::abort();
  (void)DescribeRuling(JudgeRelease(verdict.record, ReleaseKind::Module, "Tarvix", 0, verdict.record.version),
                       verdict.record, 0, verdict.record.version);
  return 0;
}
