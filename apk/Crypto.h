// OpenSSL's certificate parsing, loaded on first use rather than when the
// program starts: only an app's overview reads certificates, and loading
// libcrypto costs every start of the program several milliseconds.
#pragma once

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <string>

namespace corvane {

// The functions of libcrypto used here, typed as its headers declare them.
struct Crypto {
    decltype(&::BIO_new) BIO_new;
    decltype(&::BIO_s_mem) BIO_s_mem;
    decltype(&::BIO_ctrl) BIO_ctrl;
    decltype(&::BIO_free) BIO_free;
    decltype(&::X509_NAME_print_ex) X509_NAME_print_ex;
    decltype(&::ASN1_TIME_to_tm) ASN1_TIME_to_tm;
    decltype(&::X509_get_subject_name) X509_get_subject_name;
    decltype(&::X509_get_issuer_name) X509_get_issuer_name;
    decltype(&::X509_get0_notBefore) X509_get0_notBefore;
    decltype(&::X509_get0_notAfter) X509_get0_notAfter;
    decltype(&::X509_digest) X509_digest;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::d2i_X509) d2i_X509;
    decltype(&::X509_free) X509_free;
    decltype(&::d2i_PKCS7) d2i_PKCS7;
    decltype(&::PKCS7_free) PKCS7_free;
    decltype(&::OBJ_obj2nid) OBJ_obj2nid;
    decltype(&::OPENSSL_sk_num) OPENSSL_sk_num;
    decltype(&::OPENSSL_sk_value) OPENSSL_sk_value;
};

// libcrypto, loaded once; nullptr when it cannot be, with why in whyNot.
const Crypto* LoadCrypto(std::string* whyNot = nullptr);

} // namespace corvane
