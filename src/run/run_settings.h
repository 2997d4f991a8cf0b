// The platform settings that the tool changes while it runs, held by objects so that every way
// out of a run or of a child process puts them back.
#pragma once

#include "platform/platform.h"

namespace brenthusk {

// The tool's own settings from construction; the system's back at destruction.
class RunSettings {
 public:
  explicit RunSettings(platform::Platform& system) : system_(system) {
    system_.install_run_settings();
  }
  ~RunSettings() { system_.restore_settings(); }
  RunSettings(const RunSettings&) = delete;
  RunSettings& operator=(const RunSettings&) = delete;

 private:
  platform::Platform& system_;
};

// The reverse, around a child process: the system's own settings while it runs, the tool's
// again afterwards.
class SystemSettings {
 public:
  explicit SystemSettings(platform::Platform& system) : system_(system) {
    system_.restore_settings();
  }
  ~SystemSettings() { system_.install_run_settings(); }
  SystemSettings(const SystemSettings&) = delete;
  SystemSettings& operator=(const SystemSettings&) = delete;

 private:
  platform::Platform& system_;
};

}  // namespace brenthusk
