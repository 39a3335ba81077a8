// Wine's registry hives (system.reg, user.reg): keys, escaped names, typed
// values, continued hex data and link keys.
#include "fuzz_support.h"
#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform;
  const auto text = vxfuzz::AsText(data, size);
  // The same text goes into both hives, so the machine and user roots both read the input.
  vxfuzz::WriteScratch("system.reg", text);
  vxfuzz::WriteScratch("user.reg", text);
  // Built after the files are written, so it reads these hives.
  const WineRegistry registry(vxfuzz::ScratchFolder());
  // The keys include nested paths and a lone backslash; the values include the empty name.
  static constexpr std::string_view kKeys[] = {
      "Software\\Lockheed Martin\\Prepar3D v4", "Software\\Wine", "Environment",
      "Volatile Environment", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
      "System\\CurrentControlSet\\Control\\Session Manager\\Environment", "a\\b\\c", "\\"};
  static constexpr std::string_view kValues[] = {"", "SetupPath", "LOCALAPPDATA", "Local AppData", "a"};
  // Results are discarded: each lookup only has to end without a fault.
  for (const auto root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser})
    for (const auto key : kKeys) {
      registry.KeyExists(root, key);
      for (const auto value : kValues) registry.ReadString(root, key, value);
    }
  return 0;
}
