// brenthusk: applies the voxel assignment list of the current directory. It reads no
// arguments by design: whatever is typed behind its name, it does its one job.
#include "run/run_sequence.h"

#ifdef _WIN32
#include "platform/windows/windows_platform.h"
using SystemPlatform = brenthusk::platform::WindowsPlatform;
#else
#include "platform/posix/posix_platform.h"
using SystemPlatform = brenthusk::platform::PosixPlatform;
#endif

int main() {
  SystemPlatform system;
  return brenthusk::run_assignment(system);
}
