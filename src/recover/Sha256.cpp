/*
 * Feeds bytes through one OpenSSL digest context, started at construction and finished by Hex; if
 * the context cannot be allocated, Add does nothing and Hex returns an empty string.
 */
#include "recover/Sha256.h"

#include <openssl/evp.h>

#include <cstdio>

struct Sha256::Context {
    EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    context_->md = EVP_MD_CTX_new();
    if (context_->md != nullptr) EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_->md);
}

void Sha256::Add(const uint8_t* data, size_t size) {
    if (context_->md != nullptr && size > 0) EVP_DigestUpdate(context_->md, data, size);
}

std::string Sha256::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (context_->md == nullptr || EVP_DigestFinal_ex(context_->md, digest, &length) != 1)
        return std::string();
    std::string hex;
    // Two hex digits and the terminating NUL: byte 0x0A becomes "0a", so 32 digest bytes give 64
    // digits.
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}
