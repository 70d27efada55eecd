#include "SelfSignedCertificate.h"

#include <chrono>
#include <stdexcept>

#include "Subprocess.h"

namespace vork::testing {

SelfSignedCertificate::SelfSignedCertificate() {
  // The address goes in subjectAltName: clients match an IP address only there, not in the CN.
  const ProcessResult made = runProcess(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key_.string(), "-out", certificate_.string()},
      {.timeLimit = std::chrono::seconds(30)});
  if (made.exitCode != 0 || !std::filesystem::exists(certificate_) || !std::filesystem::exists(key_))
    throw std::runtime_error("openssl could not make a certificate: " + made.err);
}

}  // namespace vork::testing
