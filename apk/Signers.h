// Who signed an app: the certificates of its v1 signature (the PKCS#7 files
// META-INF/*.RSA, *.DSA and *.EC) and of its APK Signing Block (schemes v2
// and v3), each with subject, issuer, validity and SHA-256 fingerprint.
// Certificates are parsed by OpenSSL; the framing around them by a small
// bounds-checked reader. Nothing here verifies a signature: it says who
// claims to have signed.
#pragma once

#include "base/ByteReader.h"
#include "zip/ZipArchive.h"

#include <string>
#include <vector>

namespace corvane {

struct CertificateFacts {
    std::string scheme;  // "v1 (META-INF/CERT.RSA)", "v2", "v3"
    std::string subject;
    std::string issuer;
    std::string notBefore;  // ISO 8601, UTC
    std::string notAfter;
    std::string sha256;     // lower-case hex of the DER bytes' digest
};

struct SigningFacts {
    bool v1 = false;
    bool v2 = false;
    bool v3 = false;
    std::vector<CertificateFacts> certificates;
    std::vector<std::string> damage;  // what of the signatures could not be read, and why
};

// The signatures of the archive in file, whose entries are archive's.
SigningFacts ReadSigningFacts(ByteView file, const ZipArchive& archive);

// One DER certificate; an empty fingerprint when OpenSSL cannot parse it.
CertificateFacts ReadCertificate(ByteView der, const std::string& scheme);

} // namespace corvane
