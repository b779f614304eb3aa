// gkconv: the conversions of gkcoord on the command line, one point from the
// arguments or a whole file of points, line by line.

#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch.hpp"
#include "region_command.hpp"
#include "errors.hpp"
#include "fpu.hpp"
#include "numtext.hpp"
#include "options.hpp"
#include "output.hpp"
#include "output_place.hpp"

namespace {

// False when standard error cannot take the line.
bool PrintError(const std::string& message) {
  try {
    gkconv::WriteAll(STDERR_FILENO, gkconv::ErrorLine("", message));
    return true;
  } catch (const gkconv::WriteError&) {
    return false;
  }
}

int PrintOut(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Run(int argc, char** argv) {
  gk::InitNumericEnvironment();
  gk::LoadDecimalSeparator();
  const gkconv::Parsed parsed = gkconv::ParseArguments(argc, argv);
  switch (parsed.action) {
    case gkconv::Action::Help:
      return PrintOut(gkconv::HelpText(parsed.command));
    case gkconv::Action::Version:
      return PrintOut(std::string(gkconv::kVersion) + "\n");
    case gkconv::Action::UsageError:
      // The error, and where to read more: one line, not the whole usage
      // (which `gkconv` alone shows).
      PrintError(parsed.error);
      if (argc == 1) std::fputs(gkconv::kUsage, stderr);
      std::fputs(("Try 'gkconv " + (parsed.command.empty() ? "" : parsed.command + " ") +
                  "--help' for more.\n")
                     .c_str(),
                 stderr);
      return 2;
    case gkconv::Action::Run:
      break;
  }
  const gkconv::Options& o = parsed.options;
  try {
    if (o.command == gkconv::Options::Command::Rezone) return gkconv::RunRezone(o.rezone);
    if (o.command == gkconv::Options::Command::Fit) return gkconv::RunFit(o.fit);
    if (o.command == gkconv::Options::Command::Grid) return gkconv::RunGrid(o.grid);
    gkconv::BatchOptions b = o.batch_options;
    bool complete = false;
    b.complete = &complete;
    // The text formats into --output FILE: written beside it, and renamed
    // over it only when the run went to its end. A layer's writer does the
    // same itself.
    std::unique_ptr<records::ReplacingFile> file;
    if (!b.layout.output.empty() && !b.layout.format->layer) {
      file = std::make_unique<records::ReplacingFile>(b.layout.output);
      b.out_fd = file->fd();
    }
    const int status = o.region  ? gkconv::RunRegion(o.values, b)
                       : o.batch ? gkconv::RunBatchOnFile(o.values.empty() ? "" : o.values[0], b)
                                 : gkconv::RunPoint(o.values, b);
    if (file && complete) file->Commit();
    return status;
  } catch (const gkconv::WriteError& e) {
    PrintError(std::string("cannot write the output: ") + e.what());
    return 1;
  } catch (const gk::Exception& e) {
    PrintError(e.message());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is reported as a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // An interrupted run leaves no file of its own behind.
  records::RemoveUnfinishedOnSignals();
  // Buffers of long lines go straight back to the system when freed, from
  // every thread: a fixed threshold keeps malloc from raising it and from
  // keeping such blocks in its arenas.
  mallopt(M_MMAP_THRESHOLD, 512 << 10);
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}
