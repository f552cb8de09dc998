/*
 * Reads a file block by block through one OpenSSL context and gives back the hash as hex text. A
 * failed open, read or hash step returns none at once, and the two small owner types release the
 * descriptor and the context on every way out.
 */
#include "FileDigest.h"

#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// One MiB is the most a single read takes, and so the longest step between two looks at cancel.
constexpr size_t kBlock = size_t(1) << 20;

struct DigestFreer {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

// OpenSSL's SHA-256 uses the processor's SHA instructions where it has them, which makes hashing
// every file of an export cost less than copying it.
std::optional<QByteArray> sha256OfFile(const QString &path, const std::function<void(qint64)> &progress,
                                       const std::atomic<bool> *cancel)
{
    Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return std::nullopt;
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, DigestFreer> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    std::vector<unsigned char> block(kBlock);
    qint64 total = 0;
    while (true) {
        if (cancel && cancel->load())
            return std::nullopt;
        const ssize_t got = ::read(file.fd, block.data(), block.size());
        // A signal broke off the read before it took bytes, so the same block is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // End of file; an empty file gets here on the first read and yields the hash of no bytes.
        if (got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), block.data(), size_t(got)) != 1)
            return std::nullopt;
        total += got;
        if (progress)
            progress(total);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}
