// A throw-away certificate authority and server certificates, made fresh as
// PEM files in a folder the test owns. Failures throw.
#pragma once
#include <string>
#include <vector>

namespace ovk::test {

struct CertFiles {
  std::string cert;
  std::string key;
};

class TestPKI {
 public:
  // Creates the CA under dir.
  explicit TestPKI(std::string dir);
  const std::string& caFile() const { return caCert_; }
  // A server certificate for the names, signed by the CA.
  CertFiles issue(const std::string& label, const std::vector<std::string>& names) const;
  // A certificate for the names that signs itself (no CA trusts it).
  CertFiles selfSigned(const std::string& label, const std::vector<std::string>& names) const;

 private:
  std::string dir_;
  std::string caCert_;
  std::string caKey_;
};

}  // namespace ovk::test
