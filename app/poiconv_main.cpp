// poiconv: converts POI files between the device kinds and the exchange kinds, headless.
#include <cstdio>
#include <string>
#include <variant>

#include "cli/command_line.h"
#include "cli/help.h"
#include "cli/plan.h"
#include "cli/run_passes.h"

namespace {

// Prints text and gives the exit status that goes with it.
int Tell(const std::string& text, std::FILE* stream, int status) {
  std::fputs(text.c_str(), stream);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (std::holds_alternative<HelpRequest>(parsed)) return Tell(HelpText(), stdout, 0);
  if (std::holds_alternative<VersionRequest>(parsed)) return Tell(VersionText(), stdout, 0);
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    return Tell(UsageErrorText(*error), stderr, kExitUsage);
  }
  const auto plan = PlanPasses(std::get<CommandLine>(parsed));
  if (const auto* error = std::get_if<UsageError>(&plan)) {
    return Tell(UsageErrorText(*error), stderr, kExitUsage);
  }
  return RunPlan(std::get<Plan>(plan));
}
