/*
 * Hashes a text with the platform's own crypto library, CNG on Windows and OpenSSL elsewhere. Both
 * versions of sha256_hex fill a fixed 32-byte buffer and pass it to to_hex. Each releases its
 * handles before it reports a failure, so a throw leaks nothing.
 */
#include "platform/sha256.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#ifdef _WIN32
// windows.h first: bcrypt.h relies on its types.
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace clearvane {

namespace {

constexpr std::size_t DIGEST_BYTES = 32;

// Each byte gives two digits, high half first: 0xA7 becomes "a7". The unsigned element type keeps
// the shifted index within 0 to 15.
std::string to_hex(const std::array<unsigned char, DIGEST_BYTES>& digest) {
    static const char* const DIGITS = "0123456789abcdef";
    std::string out;
    out.reserve(DIGEST_BYTES * 2);
    for (unsigned char byte : digest) {
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 0x0F];
    }
    return out;
}

}  // namespace

#ifdef _WIN32
std::string sha256_hex(const std::string& data) {
    std::array<unsigned char, DIGEST_BYTES> digest{};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        throw std::runtime_error("SHA-256 provider unavailable");
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData takes a ULONG length, so long inputs go in pieces.
    std::size_t offset = 0;
    // Empty input skips the loop and still gets a digest from BCryptFinishHash.
    while (ok && offset < data.size()) {
        const std::size_t piece = std::min<std::size_t>(data.size() - offset, 0x40000000u);
        // The API takes a non-const pointer although it only reads the input, hence the cast.
        auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + offset));
        ok = BCRYPT_SUCCESS(BCryptHashData(hash, bytes, static_cast<ULONG>(piece), 0));
        offset += piece;
    }
    if (ok) {
        ok = BCRYPT_SUCCESS(
            BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    }
    // The hash object goes before the provider it was created from; it is still null if creation
    // failed.
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) throw std::runtime_error("SHA-256 hashing failed");
    return to_hex(digest);
}
#else
std::string sha256_hex(const std::string& data) {
    std::array<unsigned char, DIGEST_BYTES> digest{};
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) throw std::runtime_error("SHA-256 context unavailable");
    // The && chain stops at the first call that fails, and the length test makes sure the whole
    // buffer was filled.
    const bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, data.data(), data.size()) == 1 &&
                    EVP_DigestFinal_ex(context, digest.data(), &length) == 1 &&
                    length == DIGEST_BYTES;
    EVP_MD_CTX_free(context);
    if (!ok) throw std::runtime_error("SHA-256 hashing failed");
    return to_hex(digest);
}
#endif

}  // namespace clearvane
