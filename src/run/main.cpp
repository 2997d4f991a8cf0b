// brenthusk: applies the voxel assignment list of the current directory. It reads no
// arguments by design: whatever is typed behind its name, it does its one job.
#include "platform/posix/posix_platform.h"
#include "run/run_sequence.h"

int main() {
  brenthusk::platform::PosixPlatform system;
  return brenthusk::run_assignment(system);
}
