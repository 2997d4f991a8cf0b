// brenthusk: applies the voxel assignment list of the current directory. Run without an
// argument it does its one job; the few arguments it knows (help, version, a preview) do
// their own work and never apply the list.
#include <string>
#include <vector>

#include "cli/entry.h"

#ifdef _WIN32
#include "platform/windows/windows_platform.h"
using SystemPlatform = brenthusk::platform::WindowsPlatform;
#else
#include "platform/posix/posix_platform.h"
using SystemPlatform = brenthusk::platform::PosixPlatform;
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  SystemPlatform system;
  return brenthusk::run_brenthusk(system, arguments);
}
