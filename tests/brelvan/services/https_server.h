#pragma once
// A loopback HTTPS server (tests/fixtures/https/serve.py) with a certificate
// made for this run by the openssl command; the tests trust it as their CA.
#include <QProcess>

#include <filesystem>
#include <string>

namespace brelvan_test {

class LoopbackHttpsServer {
 public:
  ~LoopbackHttpsServer();
  // Empty on success, else why it could not start.
  std::string Start();

  const std::filesystem::path& Root() const { return FRoot; }
  const std::filesystem::path& CaFile() const { return FCert; }
  std::string Url(const std::string& Path, const std::string& Host = "127.0.0.1") const;
  void WriteFile(const std::string& Name, const std::string& Content) const;

 private:
  std::filesystem::path FDir, FRoot, FCert, FKey;
  QProcess FProcess;
  int FPort = 0;
};

}  // namespace brelvan_test
