#pragma once
// gkconv's options: one table of them, each with the commands that take it,
// the value it takes, what --help says of it and what it sets.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors.hpp"
#include "options.hpp"

namespace gkconv {

// A usage error found while applying an option.
class Refused : public gk::Exception {
 public:
  using Exception::Exception;
};

struct Option;

// What the parse collects besides the options themselves.
struct State {
  Options& o;
  Action action = Action::Run;
  std::vector<std::pair<const Option*, std::string>> given;  // each option, as typed
};

// One option: its names, the value it takes (nullptr: none), what --help
// says of it and what it sets.
// The commands, as bits of the set that takes an option.
enum : unsigned {
  kF = 1,   // forward
  kI = 2,   // inverse
  kS = 4,   // sheet
  kR = 8,   // rezone
  kT = 16,  // fit
  kG = 32,  // grid
  kAll = 63
};
inline constexpr const char* kCommands[] = {"forward", "inverse", "sheet", "rezone", "fit", "grid"};

// The bit of a command's name, 0 for none.
unsigned CommandBit(std::string_view name);

struct Option {
  const char* name;        // long name, without "--"
  char short_name;         // or 0
  unsigned commands;       // the commands that take it: no other reads it
  const char* shown;       // what --help shows after the name, or nullptr
  bool takes_value;        // whether that is the option's value
  const char* help;        // lines of help, '\n' between them
  void (*apply)(State&, std::string_view value);
};

// Every option, in the order --help lists them.
extern const std::span<const Option> kOptions;

// Option values that name something are matched without regard to case.
bool Is(std::string_view value, std::string_view name);

// The value of an option that names one of a few things.
template <class T>
T OneOf(const char* option, std::string_view value, std::span<const std::pair<const char*, T>> names) {
  std::string known;
  std::size_t i = 0;
  for (const auto& [name, is] : names) {
    if (Is(value, name)) return is;
    if (i > 0) known += i + 1 == names.size() ? " or " : ", ";
    known += name;
    ++i;
  }
  throw Refused{std::string(option) + " is " + known + ", not '" + std::string(value) + "'"};
}

// Refuses what needs the datum shifts in a build without them.
void NeedTransforms(const char* what);

}  // namespace gkconv
