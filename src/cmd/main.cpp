// brenthusk-cmd: the command interpreter the tool hands its disposal command to when the
// environment names none.
#include <string>
#include <vector>

#include "cmd/interpreter.h"

#ifdef _WIN32
#include "platform/windows/windows_platform.h"
using SystemPlatform = brenthusk::platform::WindowsPlatform;
#else
#include "platform/posix/posix_platform.h"
using SystemPlatform = brenthusk::platform::PosixPlatform;
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  SystemPlatform platform;
  std::string output;
  const int status =
      brenthusk::cmd::run_interpreter(platform, platform.environment(), arguments, output);
  if (!output.empty()) platform.write_standard_output(output);
  return status;
}
