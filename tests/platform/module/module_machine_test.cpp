// Which processor a code module is built for, read from its ELF header, and
// the reasons a module for another processor is refused.
#include "platform/module/module_machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/storage/atomic_file.h"

namespace tarvix {
namespace {

// The first 20 bytes of an ELF header: class, byte order and e_machine.
std::string ElfHeader(unsigned char elfClass, unsigned char data, unsigned machine) {
  // The literal is split because a hex escape takes as many hex digits as follow it: written as
  // one piece, the E of ELF would be read as part of the escape.
  std::string h = "\x7f" "ELF";
  h += static_cast<char>(elfClass);
  h += static_cast<char>(data);
  // Pads the 6 bytes written so far with zeros up to offset 18, where e_machine begins.
  h.resize(18, '\0');
  const auto low = static_cast<char>(machine & 0xff), high = static_cast<char>(machine >> 8);
  // Byte order 2 is big endian, so the high byte goes first. For 0x1234 the bytes are 12 34 with
  // data 2 and 34 12 with data 1.
  h += data == 2 ? std::string{high, low} : std::string{low, high};
  // 20 bytes and 44 zeros make 64, the length of a 64-bit ELF header.
  return h + std::string(44, '\0');
}

TEST(ModuleMachineTest, TheElfHeaderNamesTheProcessor) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> machine;
  };
  // A number is named only together with its class and byte order: 183 is aarch64 as 64-bit little
  // endian, and is spelled out otherwise. An unknown number is printed in decimal, so 0x1234
  // appears as 4660. The cut at 19 bytes leaves just half of the machine number.
  const Case cases[] = {
      {"x86-64", ElfHeader(2, 1, 62), "x86_64"},
      {"arm64", ElfHeader(2, 1, 183), "aarch64"},
      {"32-bit arm", ElfHeader(1, 1, 40), "arm"},
      {"32-bit x86", ElfHeader(1, 1, 3), "i386"},
      {"riscv64", ElfHeader(2, 1, 243), "riscv64"},
      {"arm64's number in a 32-bit file", ElfHeader(1, 1, 183), "elf machine 183 (32-bit, little endian)"},
      {"big-endian arm64", ElfHeader(2, 2, 183), "elf machine 183 (64-bit, big endian)"},
      {"an unknown processor", ElfHeader(2, 1, 0x1234), "elf machine 4660 (64-bit, little endian)"},
      {"no ELF magic", "MZ" + ElfHeader(2, 1, 62), std::nullopt},
      {"cut inside the header", ElfHeader(2, 1, 62).substr(0, 19), std::nullopt},
      {"no class", ElfHeader(0, 1, 62), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ElfMachine(c.bytes), c.machine) << c.name;

  // The game's own module is built for the processor this test runs on.
  EXPECT_EQ(platform::ElfMachine(*platform::ReadWholeFile(TARVIX_GAME_MODULE)), std::string(platform::ThisMachine()));
  EXPECT_TRUE(platform::IsMachineName(platform::ThisMachine()));
}

TEST(ModuleMachineTest, OnlyThisProcessorsModulesPass) {
  const std::string here(platform::ThisMachine());
  const std::string other = here == "aarch64" ? "x86_64" : "aarch64";
  // Must agree with other, since the header built from this number is expected to give a message
  // with that name.
  const unsigned otherNumber = other == "aarch64" ? 183 : 62;
  EXPECT_EQ(platform::RecordMachineProblem(here), "");
  EXPECT_EQ(platform::RecordMachineProblem(""), "") << "a format 1 record names no processor";
  EXPECT_EQ(platform::RecordMachineProblem(other), "built for " + other + ", and this game runs on " + here);
  EXPECT_EQ(platform::PayloadMachineProblem(*platform::ReadWholeFile(TARVIX_GAME_MODULE)), "");
  // The header has no code behind it, so the refusal rests on the machine number alone.
  EXPECT_EQ(platform::PayloadMachineProblem(ElfHeader(2, 1, otherNumber)),
            "built for " + other + ", and this game runs on " + here);
  EXPECT_EQ(platform::PayloadMachineProblem("a text file"), "not a library for any processor (no ELF header)");

  for (const char* name : {"x86_64", "aarch64", "a", "riscv64"}) EXPECT_TRUE(platform::IsMachineName(name)) << name;
  // The last name is 33 characters of kinds accepted above, lower-case letters and digits, so its
  // length is what refuses it. The others fail on a hyphen, capitals, a space, or dots and a
  // slash, or for being empty.
  for (const char* name : {"", "x86-64", "AArch64", "any thing", "../x", "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_FALSE(platform::IsMachineName(name)) << name;
  }
}

}  // namespace
}  // namespace tarvix
