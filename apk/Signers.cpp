/*
 * Collects certificate facts from two places in an APK and gathers them in one SigningFacts. The
 * v1 path walks the archive's entries, inflates the signature files under META-INF and hands them
 * to OpenSSL as PKCS#7. The other path works on the raw file: it finds the central directory
 * through the end record, steps back over the signing block that ends there, and unwraps nested
 * length-prefixed sequences down to DER certificates. Both paths end in factsOf, and what cannot
 * be read is noted in damage while the rest goes on.
 */
#include "apk/Signers.h"

#include "apk/Crypto.h"
#include "base/TextFormat.h"
#include "zip/ZipEntryReader.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace corvane {

namespace {

constexpr uint32_t kEndOfCentralDirectory = 0x06054b50;
// Sixteen characters and a terminating zero; the comparison below takes 16 bytes, so the zero is
// left out.
constexpr char kSigningBlockMagic[] = "APK Sig Block 42";
constexpr uint32_t kSchemeV2 = 0x7109871a;
constexpr uint32_t kSchemeV3 = 0xf05368c0;
// Reported as "v3.1" in a certificate's scheme, but it sets the same v3 flag as kSchemeV3.
constexpr uint32_t kSchemeV31 = 0x1b93ad61;
// Signature files are small; a larger one is refused before it is inflated.
constexpr uint64_t kMaxSignatureFile = uint64_t(1) << 20;

// Prints into a memory BIO and copies the result out. Clearing ASN1_STRFLGS_ESC_MSB leaves letters
// outside ASCII as UTF-8 instead of backslash escapes.
std::string nameText(const Crypto& c, X509_NAME* name)
{
    BIO* bio = c.BIO_new(c.BIO_s_mem());
    // Most specific part first, as apksigner and keytool print a name.
    c.X509_NAME_print_ex(bio, name, 0,
                       (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV
                           | XN_FLAG_FN_SN);
    char* data = nullptr;
    const long size = c.BIO_ctrl(bio, BIO_CTRL_INFO, 0, &data);  // what BIO_get_mem_data does
    // The data belongs to the BIO and has no terminating zero, so it is copied by its size, and
    // before BIO_free releases it.
    std::string text(data, size_t(std::max<long>(size, 0)));
    c.BIO_free(bio);
    return text;
}

std::string timeText(const Crypto& c, const ASN1_TIME* time)
{
    // The null test has to come first: ASN1_TIME_to_tm takes a null time to mean the current time,
    // which would pass for a real date.
    struct tm parts = {};
    if (!time || c.ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buffer;
}

CertificateFacts factsOf(const Crypto& c, X509* certificate, const std::string& scheme)
{
    CertificateFacts facts;
    facts.scheme = scheme;
    facts.subject = nameText(c, c.X509_get_subject_name(certificate));
    facts.issuer = nameText(c, c.X509_get_issuer_name(certificate));
    facts.notBefore = timeText(c, c.X509_get0_notBefore(certificate));
    facts.notAfter = timeText(c, c.X509_get0_notAfter(certificate));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest leaves sha256 empty; a good one gives 64 digits, the upper half of each byte
    // first, so 0x3f becomes "3f".
    if (c.X509_digest(certificate, c.EVP_sha256(), digest, &length) == 1) {
        static const char* hex = "0123456789abcdef";
        for (unsigned k = 0; k < length; ++k) {
            facts.sha256 += hex[digest[k] >> 4];
            facts.sha256 += hex[digest[k] & 0xF];
        }
    }
    return facts;
}

// Just the name's characters are raised to upper case, so the endings must be given in upper case;
// "cert.rsa" then matches ".RSA".
bool endsWithAny(const std::string& name, std::initializer_list<const char*> endings)
{
    for (const char* ending : endings) {
        const size_t n = std::strlen(ending);
        if (name.size() >= n && std::equal(name.end() - long(n), name.end(), ending,
                                           [](char a, char b) { return std::toupper((unsigned char)a) == b; }))
            return true;
    }
    return false;
}

// Adds the certificates a signature file carries, which may include issuers as well as the
// signer's own. A file that fails is noted in damage and the next one is tried.
void readV1(const Crypto& c, ByteView file, const ZipArchive& archive, SigningFacts& facts)
{
    const ZipEntryReader reader(file);
    for (const ZipEntry& entry : archive.entries) {
        // rfind with position 0 matches at the start alone. "META-INF/" is 9 characters long, so a
        // slash found from 9 on means a subdirectory, and such an entry is passed over.
        if (entry.name.rfind("META-INF/", 0) != 0 || entry.name.find('/', 9) != std::string::npos
            || !endsWithAny(entry.name, {".RSA", ".DSA", ".EC"}))
            continue;
        const std::string where = "v1 (" + PrintableText(entry.name) + ")";
        if (entry.uncompressedSize > kMaxSignatureFile) {
            facts.damage.push_back(where + ": " + std::to_string(entry.uncompressedSize) + " bytes, too large");
            continue;
        }
        std::vector<std::string> warnings;
        Expected<EntryContents> contents =
            reader.Read(entry, std::make_shared<InflateBudget>(kMaxSignatureFile * 2), warnings);
        if (!contents) {
            facts.damage.push_back(where + ": " + contents.error());
            continue;
        }
        // d2i_PKCS7 moves the pointer it is given past what it parsed, so it gets a local copy.
        const unsigned char* at = contents->bytes().data;
        std::unique_ptr<PKCS7, decltype(c.PKCS7_free)> pkcs7(
            c.d2i_PKCS7(nullptr, &at, long(contents->bytes().size)), c.PKCS7_free);
        // What PKCS7_type_is_signed says.
        if (!pkcs7 || c.OBJ_obj2nid(pkcs7->type) != NID_pkcs7_signed || !pkcs7->d.sign) {
            facts.damage.push_back(where + ": no PKCS#7 signed data");
            continue;
        }
        // Set once the file holds signed data, even if the certificate list turns out to be empty.
        facts.v1 = true;
        // The stack's own functions, as sk_X509_num and sk_X509_value call them.
        const auto* certificates = reinterpret_cast<const OPENSSL_STACK*>(pkcs7->d.sign->cert);
        // A null list means no certificates. The certificates stay owned by pkcs7, so they are
        // read here and not freed one by one.
        for (int k = 0; certificates && k < c.OPENSSL_sk_num(certificates); ++k)
            facts.certificates.push_back(
                factsOf(c, static_cast<X509*>(c.OPENSSL_sk_value(certificates, k)), where));
    }
}

// The offset of the central directory, from the end record near the file's end.
std::optional<uint64_t> centralDirectoryOffset(ByteView file)
{
    if (file.size < 22)
        return std::nullopt;
    // The end record is 22 bytes plus a comment of at most 0xFFFF, so the search need go no
    // further back than that.
    const size_t lowest = file.size > 22 + 0xFFFF ? file.size - 22 - 0xFFFF : 0;
    // Runs backwards from the last place a record fits. The test compares before it decrements, so
    // the body sees size - 22 first and lowest last, and an unsigned index can stop at 0.
    for (size_t at = file.size - 22 + 1; at-- > lowest;) {
        ByteReader r(file, at);
        if (r.u4() == kEndOfCentralDirectory) {
            // The 4 bytes of the signature and these 12 lead to offset 16 of the record, where the
            // directory's offset stands.
            r.skip(12);
            return r.u4();
        }
    }
    return std::nullopt;
}

// A length-prefixed sequence: each element a u32 length and its bytes.
template <typename Each> bool forEachPrefixed(ByteView bytes, Each each)
{
    // Empty input succeeds without a call. One to three stray bytes at the end fail, since no
    // length fits in them; elements already handed to each are not undone.
    ByteReader r(bytes);
    while (r.remaining() > 0) {
        const uint32_t length = r.u4();
        if (r.failed() || length > r.remaining())
            return false;
        if (!each(ByteView{bytes.data + r.offset(), length}))
            return false;
        r.skip(length);
    }
    return true;
}

// Reads one element at at and moves at past it: with at 0 and a length of 8 the view covers bytes
// 4 to 11 and at becomes 12. On failure at stays put and the view is empty. ok is cleared but not
// set again, so one flag can serve a run of calls.
ByteView prefixed(ByteView bytes, size_t& at, bool& ok)
{
    ByteReader r(bytes, at);
    const uint32_t length = r.u4();
    if (r.failed() || length > r.remaining()) {
        ok = false;
        return {};
    }
    at = r.offset() + length;
    return ByteView{bytes.data + r.offset(), length};
}

// A v2 or v3 block: signers, each with its signed data, whose second part
// holds the certificates.
bool readSchemeBlock(ByteView value, const std::string& scheme, SigningFacts& facts)
{
    size_t at = 0;
    bool ok = true;
    const ByteView signers = prefixed(value, at, ok);
    if (!ok)
        return false;
    return forEachPrefixed(signers, [&](ByteView signer) {
        // s and d are separate positions, in the signer and in its signed data. If the signed data
        // cannot be read its view is empty, so the reads inside it fail too and fine stays false.
        size_t s = 0;
        bool fine = true;
        const ByteView signedData = prefixed(signer, s, fine);
        size_t d = 0;
        prefixed(signedData, d, fine);  // digests
        const ByteView certificates = prefixed(signedData, d, fine);
        return fine && forEachPrefixed(certificates, [&](ByteView der) {
            // A certificate that does not parse still adds an entry, whose subject says so, and
            // the walk goes on.
            facts.certificates.push_back(ReadCertificate(der, scheme));
            return true;
        });
    });
}

void readSigningBlock(ByteView file, SigningFacts& facts)
{
    const std::optional<uint64_t> directory = centralDirectoryOffset(file);
    // The smallest block takes 32 bytes: a size, the same size again and the 16-byte magic.
    // Checking this first keeps the subtractions below from wrapping.
    if (!directory || *directory < 32 || *directory > file.size)
        return;
    ByteReader footer(file, size_t(*directory - 24));
    const uint64_t size = footer.u8();
    if (std::memcmp(file.data + *directory - 16, kSigningBlockMagic, 16) != 0)
        return;  // no signing block: a v1 signature at most
    // The size counts everything after the first size field, so it includes the closing 24 bytes.
    // The upper limit keeps start from going below zero.
    if (size < 24 || size > *directory - 8) {
        facts.damage.push_back("APK Signing Block: its size " + std::to_string(size) + " does not fit the file");
        return;
    }
    // With the directory at 4096 and a size of 1000, the block starts at 3088 and its pairs run
    // from 3096 to 4072.
    const size_t start = size_t(*directory - size - 8);
    ByteReader pairs(file, start + 8);
    const size_t end = size_t(*directory - 24);
    while (pairs.offset() < end) {
        const uint64_t length = pairs.u8();
        if (pairs.failed() || length < 4 || length > end - pairs.offset()) {
            facts.damage.push_back("APK Signing Block: a pair at " + std::to_string(pairs.offset())
                                   + " runs past the block");
            return;
        }
        const size_t valueAt = pairs.offset();
        const uint32_t id = pairs.u4();
        // The pair's length includes the 4-byte id, so a length of 104 leaves a value of 100
        // bytes.
        const ByteView value{file.data + valueAt + 4, size_t(length - 4)};
        if (id == kSchemeV2 || id == kSchemeV3 || id == kSchemeV31) {
            const std::string scheme = id == kSchemeV2 ? "v2" : id == kSchemeV3 ? "v3" : "v3.1";
            (id == kSchemeV2 ? facts.v2 : facts.v3) = true;
            if (!readSchemeBlock(value, scheme, facts))
                facts.damage.push_back("APK Signing Block: the " + scheme + " signers cannot be read");
        }
        // Goes to the next pair by the length, whatever was read of this one; this is also how
        // pairs with other ids are skipped.
        pairs.seek(valueAt + size_t(length));
    }
}

} // namespace

// Failures are told in the subject, with the other facts left empty apart from the scheme, so a
// caller gets an entry in each case.
CertificateFacts ReadCertificate(ByteView der, const std::string& scheme)
{
    CertificateFacts facts;
    facts.scheme = scheme;
    std::string whyNot;
    const Crypto* c = LoadCrypto(&whyNot);
    if (!c) {
        facts.subject = "(not read: " + whyNot + ")";
        return facts;
    }
    const unsigned char* at = der.data;
    std::unique_ptr<X509, decltype(c->X509_free)> certificate(c->d2i_X509(nullptr, &at, long(der.size)),
                                                               c->X509_free);
    if (!certificate) {
        facts.subject = "(not a certificate that can be read)";
        return facts;
    }
    return factsOf(*c, certificate.get(), scheme);
}

// The signing block's framing needs no OpenSSL, so without it the v2 and v3 flags are still set,
// and their certificates carry the reason in the subject. Certificates from v1 come first in the
// list.
SigningFacts ReadSigningFacts(ByteView file, const ZipArchive& archive)
{
    SigningFacts facts;
    std::string whyNot;
    if (const Crypto* c = LoadCrypto(&whyNot))
        readV1(*c, file, archive, facts);
    else
        facts.damage.push_back("v1 signatures not read: " + whyNot);
    readSigningBlock(file, facts);
    return facts;
}

} // namespace corvane
