#pragma once
// Read-only registry, 64-bit view. On Linux the simulator lives in a Wine
// prefix, so the registry is read from the prefix's text hives.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

struct RegistryValue {
  enum class Type { String, ExpandString, MultiString, DWord, Binary };
  Type type = Type::String;
  std::string text;                 // String, ExpandString (UTF-8); MultiString joined by '\0'
  std::uint32_t dword = 0;          // DWord
  std::vector<std::uint8_t> bytes;  // Binary, and the raw data of other hex types
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Key paths use backslashes, any case, with or without a leading backslash.
  // An empty value name is the key's default value ("@").
  virtual std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                                 std::string_view valueName) const = 0;
  virtual bool KeyExists(RegistryRoot root, std::string_view keyPath) const = 0;

  // Text of a String or ExpandString value (unexpanded); nullopt otherwise.
  std::optional<std::string> ReadString(RegistryRoot root, std::string_view keyPath,
                                        std::string_view valueName) const;
};

// $WINEPREFIX, else ~/.wine.
std::filesystem::path DefaultWinePrefix();

// The registry of a Wine prefix: HKLM from system.reg, HKCU from user.reg.
// Keys under Wow6432Node belong to the 32-bit view and are not visible.
class WineRegistry final : public Registry {
 public:
  explicit WineRegistry(const std::filesystem::path& prefix);
  ~WineRegistry() override;
  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view keyPath,
                                         std::string_view valueName) const override;
  bool KeyExists(RegistryRoot root, std::string_view keyPath) const override;

 private:
  struct Hive;
  std::unique_ptr<Hive> machine_;
  std::unique_ptr<Hive> user_;
};

}  // namespace platform
