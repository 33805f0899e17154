/*
 * Builds a throwaway two-level certificate chain with OpenSSL: a P-256 CA that signs itself, and a
 * server certificate signed by that CA. makeTestPKI drives the helpers in a fixed order: keys,
 * certificate bodies, extensions, signature, PEM files. The signature covers the extensions, so it
 * has to come after them. The unique_ptr aliases free keys and certificates on early returns too.
 */
#include "test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace ovk::test {

namespace {

struct KeyDel {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDel {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDel>;
using Cert = std::unique_ptr<X509, CertDel>;

bool addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Gives "hash" the subject's key and "keyid:always" the issuer's identifier to work from.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so ext is freed here whether or not it was added.
  X509_EXTENSION_free(ext);
  return ok;
}

Cert makeCert(EVP_PKEY* key, const std::string& cn, X509* issuer, long serial) {
  Cert cert(X509_new());
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 2);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Without an issuer the certificate names itself, as a root does.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

bool writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok =
      cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose comes first so that the file is closed even after a failed write, and a failed flush
  // counts as failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

TestPKI makeTestPKI(const std::string& dir, const std::vector<std::string>& dnsNames) {
  Key caKey(EVP_EC_gen("P-256"));
  Key srvKey(EVP_EC_gen("P-256"));
  if (!caKey || !srvKey) return {};
  Cert ca = makeCert(caKey.get(), "Orvanel Test CA", nullptr, 1);
  addExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must precede the server's authority key identifier, which copies this value.
  addExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) return {};

  Cert srv = makeCert(srvKey.get(), dnsNames.empty() ? "test" : dnsNames[0], ca.get(), 2);
  std::string san;
  // Names "a" and "b" become "DNS:a,DNS:b".
  for (const auto& n : dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + n;
  addExt(srv.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExt(srv.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExt(srv.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (!san.empty()) addExt(srv.get(), ca.get(), NID_subject_alt_name, san);
  if (X509_sign(srv.get(), caKey.get(), EVP_sha256()) == 0) return {};

  TestPKI pki{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  if (!writePem(pki.caFile, ca.get(), nullptr) || !writePem(pki.certFile, srv.get(), nullptr) ||
      !writePem(pki.keyFile, nullptr, srvKey.get())) {
    return {};
  }
  return pki;
}

}  // namespace ovk::test
