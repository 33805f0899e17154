/*
 * Makes P-256 keys and X.509 certificates with OpenSSL and writes them as PEM files. The
 * constructor makes the authority and keeps only the paths of its two files; issue reads them back
 * on each call, so they must stay in place as long as certificates are issued. makeCert builds all
 * three kinds, told apart by whether an issuer is given and by the ca flag. A failed check throws,
 * and the owning pointers free what was made so far.
 */
#include "test_pki.h"

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ovk::test {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
// unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// Whether the certificate's ECDSA signature has an r and an s of 32 bytes each.
bool fullLengthSignature(const X509* cert) {
  const ASN1_BIT_STRING* sig = nullptr;
  const X509_ALGOR* alg = nullptr;
  X509_get0_signature(&sig, &alg, cert);
  // The decoder moves the pointer it is given, so it gets a copy and sig->data stays as it was.
  const unsigned char* p = sig->data;
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &p, sig->length);
  if (!parsed) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(parsed, &r, &s);
  // BN_num_bytes leaves out leading zero bytes: an r below 2^248 counts as 31 bytes or fewer and
  // makes the signature too short.
  const bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
  ECDSA_SIG_free(parsed);
  return full;
}

Key newKey() {
  Key k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key");
  return k;
}

// The context names issuer and subject because values such as "hash" and "keyid:always" are worked
// out from those certificates. X509_add_ext adds a copy, so the original is freed here.
void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate names itself as issuer and is signed with its own key. The
// signature covers all other fields, so signing has to stay last.
Cert makeCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, bool ca,
              const std::vector<std::string>& names, long serial) {
  Cert c(X509_new());
  check(c != nullptr, "certificate");
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  // Valid from an hour ago, which tolerates a clock slightly behind, until 604800 seconds (seven
  // days) from now.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 7L * 24 * 3600);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // For a self-signed certificate the issuer name is copied from its own subject, so the subject
  // must be filled in first.
  X509* signer = issuer ? issuer : c.get();
  X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
  if (ca) {
    addExt(c.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExt(c.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExt(c.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExt(c.get(), signer, NID_ext_key_usage, "serverAuth");
    // Taken from the issuer's subject key identifier; "always" makes a missing one an error. The
    // authority has one from the "hash" extension added below.
    if (issuer) addExt(c.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  addExt(c.get(), signer, NID_subject_key_identifier, "hash");
  if (!names.empty()) {
    std::string san;
    // The names a.test and b.test give "DNS:a.test,DNS:b.test".
    for (const auto& n : names) san += (san.empty() ? "DNS:" : ",DNS:") + n;
    addExt(c.get(), signer, NID_subject_alt_name, san);
  }
  // ECDSA signs with a fresh random number each time. Wine's crypt32 lays out
  // a signature whose r or s is shorter than 32 bytes (about one in 128)
  // wrongly and calls it invalid, so the certificate is signed again until
  // both are full length; every verifier accepts such a signature alike.
  for (int attempt = 0;; ++attempt) {
    // Attempts 0 to 63 sign, each replacing the signature before; then it throws rather than loop
    // forever.
    check(attempt < 64, "sign: no full-length signature");
    check(X509_sign(c.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
    if (fullLengthSignature(c.get())) break;
  }
  return c;
}

// No cipher is given, so the key is written unencrypted and can be read back without a password.
void writeKey(const std::string& path, EVP_PKEY* k) {
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "w"));
  check(f && PEM_write_PrivateKey(f.get(), k, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
}

void writeCert(const std::string& path, X509* c) {
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "w"));
  check(f && PEM_write_X509(f.get(), c) == 1, "write certificate");
}

// PEM_read_PrivateKey and PEM_read_X509 have the same shape, so one template serves both and hands
// the result to the matching deleter.
template <typename T, typename R>
std::unique_ptr<T, R> readPEM(const std::string& path, T* (*reader)(FILE*, T**, pem_password_cb*, void*)) {
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "r"));
  check(f != nullptr, "read PEM");
  std::unique_ptr<T, R> out(reader(f.get(), nullptr, nullptr, nullptr));
  check(out != nullptr, "decode PEM");
  return out;
}

}  // namespace

TestPKI::TestPKI(std::string dir) : dir_(std::move(dir)) {
  caCert_ = dir_ + "/ca.pem";
  caKey_ = dir_ + "/ca.key";
  Key k = newKey();
  Cert c = makeCert(k.get(), "Orvanel Test CA", nullptr, nullptr, true, {}, 1);
  writeKey(caKey_, k.get());
  writeCert(caCert_, c.get());
}

// The label names the files, so using it again in the same folder overwrites the earlier pair.
// With no names the label becomes the common name and no alternative names are added.
CertFiles TestPKI::issue(const std::string& label, const std::vector<std::string>& names) const {
  auto caKey = readPEM<EVP_PKEY, KeyFree>(caKey_, PEM_read_PrivateKey);
  auto ca = readPEM<X509, CertFree>(caCert_, PEM_read_X509);
  Key k = newKey();
  // Shared by all TestPKI objects in the process, so successive certificates get different
  // serials, from 101 on.
  static long serial = 100;
  Cert c = makeCert(k.get(), names.empty() ? label : names.front(), ca.get(), caKey.get(), false, names, ++serial);
  CertFiles out{dir_ + "/" + label + ".pem", dir_ + "/" + label + ".key"};
  writeKey(out.key, k.get());
  writeCert(out.cert, c.get());
  return out;
}

// Does not touch the authority's files: with no issuer passed, the new key signs its own
// certificate, still marked CA:FALSE.
CertFiles TestPKI::selfSigned(const std::string& label, const std::vector<std::string>& names) const {
  Key k = newKey();
  Cert c = makeCert(k.get(), names.empty() ? label : names.front(), nullptr, nullptr, false, names, 7);
  CertFiles out{dir_ + "/" + label + ".pem", dir_ + "/" + label + ".key"};
  writeKey(out.key, k.get());
  writeCert(out.cert, c.get());
  return out;
}

}  // namespace ovk::test
