// A certificate authority and a server certificate made fresh for each test
// run, written as PEM files into a folder the test owns.
#pragma once
#include <string>
#include <vector>

namespace ovk::test {

struct TestPKI {
  std::string caFile;    // the CA certificate, for CacheClientOptions::caFile
  std::string certFile;  // the server certificate (signed by the CA)
  std::string keyFile;   // the server's private key
};

// Server certificate for the given DNS names. Empty paths on failure.
TestPKI makeTestPKI(const std::string& dir, const std::vector<std::string>& dnsNames);

}  // namespace ovk::test
