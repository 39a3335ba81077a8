#pragma once
// The protocol registry maps a URL scheme to the stream classes that serve it;
// the file manager expands path aliases, anchors relative "file" URLs at the
// program's folder and opens every engine input and output through it.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"

namespace vesk {

class TVEProtocol {
 public:
  explicit TVEProtocol(std::string name) : name_(std::move(name)) {}
  virtual ~TVEProtocol() = default;

  // Tries the stream classes in order; nothing when none can open the URL.
  virtual std::unique_ptr<TStream> Open(const TVEURL& url, bool forWrite, bool needRandomAccess, bool logErrors);

  const std::string& Name() const { return name_; }
  std::vector<const TVEStreamClass*> StreamClasses;  // an entry may be null

 private:
  std::string name_;
};

// "resource": tries the resource roots in order.
class TVEResourceProtocol : public TVEProtocol {
 public:
  using TVEProtocol::TVEProtocol;
  std::unique_ptr<TStream> Open(const TVEURL& url, bool forWrite, bool needRandomAccess, bool logErrors) override;
};

using TVEProtocolFactory = std::unique_ptr<TVEProtocol> (*)(std::string name);

class TVEProtocols {
 public:
  TVEProtocols() = default;
  TVEProtocols(const TVEProtocols&) = delete;
  TVEProtocols& operator=(const TVEProtocols&) = delete;

  // names: schemes separated by "|" or blanks.
  void RegisterProtocol(const TVEStreamClass* streamClass, std::string_view names);
  void RegisterProtocolClass(TVEProtocolFactory protocolClass, const TVEStreamClass* streamClass,
                             std::string_view names);
  std::unique_ptr<TStream> OpenStream(const TVEURL& url, bool forWrite, bool needRandomAccess, bool logErrors);
  TVEURLList& GetResourceLocations();

  int Count() const { return static_cast<int>(protocols_.size()); }
  const TVEProtocol& Protocol(int index) const { return *protocols_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<std::unique_ptr<TVEProtocol>> protocols_;
};

// The process-wide registry, made on first use with "file", "resource" and "vfs".
TVEProtocols& VEProtocols();
// The roots the "resource" scheme tries; "file:///*" at first.
TVEURLList& VEResourceRoots();

class TVEFileManager {
 public:
  TVEFileManager() = delete;

  // 0 none, 1 "~/", 2 "~root/", 3 "~data/".
  static std::string ExpandAlias(std::string_view path, int* alias = nullptr);
  // The program's folder with a trailing "/".
  static const std::string& GetBaseDir();
  // Tests point the engine at a folder of their own; empty restores the program's.
  static void SetBaseDir(const std::filesystem::path& folder);
  static void NormalizeURL(TVEURL& url);
  static std::unique_ptr<TStream> OpenRead(const TVEURL& url, bool needRandomAccess = false, bool logErrors = true);
  static std::unique_ptr<TStream> OpenWrite(const TVEURL& url);
};

}  // namespace vesk
