#include "engine/head_disguise.h"

#include "engine/dao_database.h"
#include "engine/vfs_shim.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstring>

namespace head {

namespace {

struct BlockPair {
    int front, back;
};
// Five exchanges of 6-byte blocks, one block near the front and one counted back from the end.
constexpr BlockPair kPairs[5] = {{24, 147}, {33, 128}, {45, 139}, {58, 110}, {71, 96}};
constexpr int kBlock = 6;
constexpr std::uint8_t kMaskFront = 0x5C; // applied to bytes moving into the front block
constexpr std::uint8_t kMaskBack = 0xA3;  // applied to bytes moving into the back block

constexpr std::array<std::uint8_t, kSignatureSize> kSignature = {
    'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0x00, // magic
    0x10, 0x00, // page size 4096
    0x01, 0x01, // rollback journal for writing and reading
    0x00,       // no reserved bytes per page
};

constexpr std::array<std::uint8_t, 14> kMarker = {0xe8, 0xaf, 0xf4, 0xb4, 0xca, 0xfd, 0xbe,
                                                 0xdd, 0xbf, 0xe2, 0xce, 0xc4, 0xbc, 0xfe};

} // namespace

const std::array<std::uint8_t, kSignatureSize> &signature()
{
    return kSignature;
}

const std::array<std::uint8_t, 14> &marker()
{
    return kMarker;
}

bool isDisguised(const std::uint8_t *h)
{
    return std::memcmp(h, kMarker.data(), kMarker.size()) == 0;
}

bool hasSignature(const std::uint8_t *h)
{
    return std::memcmp(h, kSignature.data(), kSignature.size()) == 0;
}

void disguise(std::uint8_t *h)
{
    std::memcpy(h, kMarker.data(), kMarker.size());
    auto *rng = QRandomGenerator::global();
    for (int i = 14; i < 21; ++i)
        h[i] = static_cast<std::uint8_t>(rng->bounded(255));
    for (int i = 21; i <= 157; ++i)
        h[i] ^= h[i + 1];
    for (const auto &pair : kPairs) {
        for (int k = 0; k < kBlock; ++k) {
            std::uint8_t a = h[pair.front + k], b = h[pair.back + k];
            h[pair.front + k] = b ^ kMaskFront;
            h[pair.back + k] = a ^ kMaskBack;
        }
    }
}

void restore(std::uint8_t *h)
{
    if (!isDisguised(h))
        return;
    for (int p = 4; p >= 0; --p) {
        const auto &pair = kPairs[p];
        for (int k = 0; k < kBlock; ++k) {
            std::uint8_t a = h[pair.front + k], b = h[pair.back + k];
            h[pair.back + k] = a ^ kMaskFront;
            h[pair.front + k] = b ^ kMaskBack;
        }
    }
    std::memcpy(h, kSignature.data(), kSignature.size());
    for (int i = 157; i >= 21; --i)
        h[i] ^= h[i + 1];
}

} // namespace head

namespace DAO数据库 {

namespace {

bool rewriteHead(const QString &path, bool toDisguise)
{
    QFile f(path);
    // Never create a file that is not there.
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    if (f.size() <= head::kSize)
        return true;
    head::Bytes h{};
    if (f.read(reinterpret_cast<char *>(h.data()), head::kSize) != head::kSize)
        return false;
    if (toDisguise) {
        if (!head::shouldBeDisguised(f.size()) || head::isDisguised(h.data()))
            return true;
        head::disguise(h.data());
    } else {
        if (!head::isDisguised(h.data()))
            return true;
        head::restore(h.data());
    }
    if (!f.seek(0) || f.write(reinterpret_cast<const char *>(h.data()), head::kSize) != head::kSize)
        return false;
    return f.flush();
}

} // namespace

bool 伪装文件头(const QString &path)
{
    return rewriteHead(path, true);
}

bool 还原文件头(const QString &path)
{
    return rewriteHead(path, false);
}

bool 文件头已伪装(const QString &path)
{
    // The open database is asked through its own connection, under a shared lock, never
    // through a second handle.
    if (已打开() && QFileInfo(db().Name()) == QFileInfo(path)) {
        try {
            dao::Database::HeadState h = db().HeadOnDisk();
            if (h.known)
                return h.disguised;
        } catch (const dao::EngineError &) {
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray b = f.read(14);
    return b.size() == 14 && head::isDisguised(reinterpret_cast<const std::uint8_t *>(b.constData()));
}

} // namespace DAO数据库
