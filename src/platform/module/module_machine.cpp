/*
 * Names processors and compares those names: the compiled-in one, the one in an ELF header's first
 * 20 bytes, and the one a release record gives. Both problem functions return an empty string when
 * the module fits and the rest of a log sentence when it doesn't. They compare plain strings, so
 * the table and ThisMachine must spell each processor alike.
 */
#include "platform/module/module_machine.h"

#include <cstdint>

namespace tarvix::platform {
namespace {

// ELF identification and header, as the System V ABI lays them out.
constexpr std::string_view kElfMagic = "\x7f" "ELF";
constexpr std::size_t kClassAt = 4;      // 1: 32-bit, 2: 64-bit
constexpr std::size_t kDataAt = 5;       // 1: little endian, 2: big endian
constexpr std::size_t kMachineAt = 18;   // e_machine, two bytes in the file's byte order
// Bytes 0 to 19 reach just past e_machine, so one size check covers every index read below.
constexpr std::size_t kHeaderStart = 20;

struct KnownMachine {
  std::uint16_t elfMachine;
  unsigned char elfClass;
  const char* name;
};
// The class is matched along with the number: a 32-bit file with machine 62 is not "x86_64" but
// "elf machine 62 (32-bit, little endian)".
constexpr KnownMachine kMachines[] = {
    {62, 2, "x86_64"}, {183, 2, "aarch64"}, {40, 1, "arm"}, {3, 1, "i386"}, {243, 2, "riscv64"},
};

}  // namespace

// Settled at compile time, so a 32-bit build names its 32-bit processor even on a 64-bit one.
std::string_view ThisMachine() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "arm";
#elif defined(__i386__)
  return "i386";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
#error "a processor the module table does not name"
#endif
}

std::optional<std::string> ElfMachine(std::string_view file) {
  if (file.size() < kHeaderStart || file.substr(0, kElfMagic.size()) != kElfMagic) return std::nullopt;
  const auto elfClass = static_cast<unsigned char>(file[kClassAt]);
  const auto data = static_cast<unsigned char>(file[kDataAt]);
  if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2)) return std::nullopt;
  // The low byte comes first only in little-endian files: B7 00 there, or 00 B7 in a big-endian
  // file, both give 183.
  const auto low = static_cast<unsigned char>(file[kMachineAt + (data == 1 ? 0 : 1)]);
  const auto high = static_cast<unsigned char>(file[kMachineAt + (data == 1 ? 1 : 0)]);
  const auto machine = static_cast<std::uint16_t>(low | high << 8);
  // Every processor named here is little endian; a big-endian file is another one.
  if (data == 1) {
    for (const KnownMachine& m : kMachines) {
      if (m.elfMachine == machine && m.elfClass == elfClass) return std::string(m.name);
    }
  }
  return "elf machine " + std::to_string(machine) + (elfClass == 1 ? " (32-bit" : " (64-bit") +
         (data == 1 ? ", little endian)" : ", big endian)");
}

bool IsMachineName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

std::string RecordMachineProblem(std::string_view recordMachine) {
  if (recordMachine.empty() || recordMachine == ThisMachine()) return {};
  return "built for " + std::string(recordMachine) + ", and this game runs on " + std::string(ThisMachine());
}

std::string PayloadMachineProblem(std::string_view payload) {
  const std::optional<std::string> machine = ElfMachine(payload);
  if (!machine) return "not a library for any processor (no ELF header)";
  if (*machine == ThisMachine()) return {};
  return "built for " + *machine + ", and this game runs on " + std::string(ThisMachine());
}

}  // namespace tarvix::platform
