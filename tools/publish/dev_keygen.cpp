// Run once while the build is configured: writes a development key pair for
// code modules into the folder given, unless one is there already.
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 || sodium_init() < 0) return 1;
  const std::string dir = argv[1];
  const std::string pubPath = dir + "/module.pub";
  const std::string keyPath = dir + "/module.key";
  if (FILE* existing = std::fopen(pubPath.c_str(), "r")) {
    std::fclose(existing);
    return 0;
  }
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  char pkHex[sizeof pk * 2 + 1];
  char skHex[sizeof sk * 2 + 1];
  sodium_bin2hex(pkHex, sizeof pkHex, pk, sizeof pk);
  sodium_bin2hex(skHex, sizeof skHex, sk, sizeof sk);
  const mode_t old = umask(077);  // the secret key is its owner's alone
  FILE* key = std::fopen(keyPath.c_str(), "w");
  umask(old);
  if (!key) return 1;
  std::fprintf(key, "%s\n", skHex);
  std::fclose(key);
  FILE* pub = std::fopen(pubPath.c_str(), "w");
  if (!pub) return 1;
  std::fprintf(pub, "%s\n", pkHex);
  std::fclose(pub);
  return 0;
}
