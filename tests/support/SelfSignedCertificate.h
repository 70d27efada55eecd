#pragma once

#include <filesystem>

#include "TempDir.h"

namespace vork::testing {

// A self-signed certificate for 127.0.0.1 and its key (PEM files), made with /usr/bin/openssl in
// a folder of their own that goes with the object.
class SelfSignedCertificate {
 public:
  SelfSignedCertificate();  // throws std::runtime_error, with openssl's message, when it fails
  const std::filesystem::path& certificateFile() const { return certificate_; }
  const std::filesystem::path& keyFile() const { return key_; }

 private:
  TempDir dir_;
  std::filesystem::path certificate_ = dir_.path() / "server.crt";
  std::filesystem::path key_ = dir_.path() / "server.key";
};

}  // namespace vork::testing
