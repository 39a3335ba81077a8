#include "https_server.h"

#include <unistd.h>

#include <QStringList>

#include <fstream>

namespace fs = std::filesystem;

namespace brelvan_test {

namespace {

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

LoopbackHttpsServer::~LoopbackHttpsServer() {
  if (FProcess.state() != QProcess::NotRunning) {
    FProcess.closeWriteChannel();  // the server stops when its input closes
    // Falls back to kill after five seconds, so destruction cannot hang on a server that ignores
    // its closed input.
    if (!FProcess.waitForFinished(5000)) {
      FProcess.kill();
      FProcess.waitForFinished(2000);
    }
  }
  if (!FDir.empty()) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(FDir, ec);
  }
}

std::string LoopbackHttpsServer::Start() {
  FDir = fs::temp_directory_path() / ("brelvan_https_" + std::to_string(::getpid()));
  FRoot = FDir / "www";
  FCert = FDir / "cert.pem";
  FKey = FDir / "key.pem";
  std::error_code ec;
  // Clears anything left in a directory of the same name before creating it afresh.
  fs::remove_all(FDir, ec);
  fs::create_directories(FRoot);

  QProcess openssl;
  openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1", "-keyout", Q(FKey), "-out", Q(FCert)});
  if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
      openssl.exitCode() != 0)
    return "openssl could not make a certificate: " + openssl.readAllStandardError().toStdString();

  FProcess.start(VX_PYTHON, {VX_HTTPS_SERVER_SCRIPT, "--root", Q(FRoot), "--cert", Q(FCert), "--key", Q(FKey),
                             "--lifetime", "1200"});
  if (!FProcess.waitForStarted(10000)) return "server did not start";
  // Generous: interpreter start-up can be slow on a loaded machine.
  while (!FProcess.canReadLine()) {
    if (!FProcess.waitForReadyRead(60000))
      return "server printed no port (state " + std::to_string(FProcess.state()) + ", exit " +
             std::to_string(FProcess.exitCode()) + "): " + FProcess.readAllStandardError().toStdString();
  }
  const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
  if (!line.startsWith("PORT ")) return "unexpected server line: " + line.toStdString();
  // For the line "PORT 8443", mid(5) gives "8443"; text that is no number gives 0, which is
  // reported as "bad port".
  FPort = line.mid(5).toInt();
  return FPort > 0 ? std::string() : "bad port";
}

std::string LoopbackHttpsServer::Url(const std::string& Path, const std::string& Host) const {
  return "https://" + Host + ":" + std::to_string(FPort) + "/" + Path;
}

void LoopbackHttpsServer::WriteFile(const std::string& Name, const std::string& Content) const {
  std::ofstream(FRoot / Name, std::ios::binary) << Content;
}

}  // namespace brelvan_test
