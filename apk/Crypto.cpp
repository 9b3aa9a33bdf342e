/*
 * Opens libcrypto at run time and fills a table of function pointers from it. LoadCrypto() runs
 * load() on its first call and keeps the outcome, so a failure is remembered as well and not tried
 * again.
 */
#include "apk/Crypto.h"

#include <openssl/opensslv.h>

#include <dlfcn.h>


namespace corvane {

namespace {

// dlsym() returns an untyped address; the cast gives it the type of the field it is stored in, so
// name and field must belong to the same function.
template <typename Function> bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

struct Loaded {
    Crypto crypto{};
    bool ok = false;
    std::string whyNot;
};

Loaded load()
{
    Loaded loaded;
    // The major version the headers were written for: its ABI is what the
    // pointers' types describe.
    const std::string name = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        loaded.whyNot = name + " cannot be loaded";
        return loaded;
    }
    Crypto& c = loaded.crypto;
// Makes the symbol's name and the field from one word, so the two cannot differ. The chain stops
// at the first missing symbol and leaves the later pointers null.
#define CORVANE_RESOLVE(f) resolve(library, #f, c.f)
    loaded.ok = CORVANE_RESOLVE(BIO_new) && CORVANE_RESOLVE(BIO_s_mem) && CORVANE_RESOLVE(BIO_ctrl)
        && CORVANE_RESOLVE(BIO_free) && CORVANE_RESOLVE(X509_NAME_print_ex) && CORVANE_RESOLVE(ASN1_TIME_to_tm)
        && CORVANE_RESOLVE(X509_get_subject_name) && CORVANE_RESOLVE(X509_get_issuer_name)
        && CORVANE_RESOLVE(X509_get0_notBefore) && CORVANE_RESOLVE(X509_get0_notAfter)
        && CORVANE_RESOLVE(X509_digest) && CORVANE_RESOLVE(EVP_sha256) && CORVANE_RESOLVE(d2i_X509)
        && CORVANE_RESOLVE(X509_free) && CORVANE_RESOLVE(d2i_PKCS7) && CORVANE_RESOLVE(PKCS7_free)
        && CORVANE_RESOLVE(OBJ_obj2nid) && CORVANE_RESOLVE(OPENSSL_sk_num) && CORVANE_RESOLVE(OPENSSL_sk_value);
#undef CORVANE_RESOLVE
    if (!loaded.ok)
        loaded.whyNot = name + " lacks a function certificates are read with";
    return loaded;  // the library stays loaded for the program's life
}

} // namespace

const Crypto* LoadCrypto(std::string* whyNot)
{
    static const Loaded loaded = load();
    if (!loaded.ok && whyNot)
        *whyNot = loaded.whyNot;
    return loaded.ok ? &loaded.crypto : nullptr;
}

} // namespace corvane
