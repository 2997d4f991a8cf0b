// The platform settings that the tool changes while it runs, held by objects so that every way
// out of a run or of a child process puts them back.
#pragma once

#include "platform/platform.h"

namespace brenthusk {

// Calls `enter` on the platform at construction and `leave` at destruction.
template <void (platform::Host::*enter)(), void (platform::Host::*leave)()>
class SettingsHeld {
 public:
  explicit SettingsHeld(platform::Host& system) : system_(system) { (system_.*enter)(); }
  ~SettingsHeld() { (system_.*leave)(); }
  SettingsHeld(const SettingsHeld&) = delete;
  SettingsHeld& operator=(const SettingsHeld&) = delete;

 private:
  platform::Host& system_;
};

// The tool's own settings from construction; the system's back at destruction.
using RunSettings =
    SettingsHeld<&platform::Host::install_run_settings, &platform::Host::restore_settings>;

// For a command that only reads and shows, from construction; the system's back at destruction.
using ReadOnlySettings =
    SettingsHeld<&platform::Host::install_read_only_settings, &platform::Host::restore_settings>;

// The reverse, around a child process: the system's own settings while it runs, the tool's
// again afterwards.
using SystemSettings =
    SettingsHeld<&platform::Host::restore_settings, &platform::Host::install_run_settings>;

}  // namespace brenthusk
