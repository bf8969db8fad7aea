// Which processor a code module is built for. A module is a shared library
// for one processor; one built for another (an x86-64 module offered to a
// phone's arm64 game) cannot run, and is refused with a plain reason before
// anything of it is loaded, so the built-in game runs instead.
//
// Processors are named as ELF files and release records name them:
// "x86_64", "aarch64", "arm", "i386", "riscv64".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvix::platform {

// The processor this program runs on.
std::string_view ThisMachine();

// The processor an ELF file is built for, read from its header; "elf machine N"
// for one this table does not name, nullopt when the bytes are not ELF.
std::optional<std::string> ElfMachine(std::string_view file);

// A processor name as a record spells it: 1 to 32 of a-z, 0-9 and '_'.
bool IsMachineName(std::string_view name);

// Empty when a module built for `recordMachine` (empty: a record too old to
// name one) runs here; otherwise the reason, to follow "code module refused: ".
std::string RecordMachineProblem(std::string_view recordMachine);
// Empty when the library bytes `payload` are ELF for this processor;
// otherwise the reason, as above.
std::string PayloadMachineProblem(std::string_view payload);

}  // namespace tarvix::platform
