/*
 * Keeps each thread's opened lock keys in guarded, wiped memory. SecretKey owns one
 * sodium-allocated 32-byte buffer, and Keyring maps lock IDs to pairs of them, copying bytes in on
 * put and out on copyOf.
 */
#include "crypto/keyring.h"

#include <sodium.h>

#include <cstdlib>

namespace store
{

namespace
{
void initSodium()
{
    // sodium_init runs once per process; later calls only read the stored result.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        std::abort(); // no random source: nothing can be sealed safely
}
} // namespace

SecretKey::SecretKey()
{
    initSodium();
    bytes_ = static_cast<unsigned char *>(sodium_malloc(kSize));
    if (!bytes_)
        std::abort();
    sodium_memzero(bytes_, kSize);
}

SecretKey::~SecretKey()
{
    sodium_free(bytes_); // wipes before it frees
}

void SecretKey::copyFrom(const SecretKey &other)
{
    for (int i = 0; i < kSize; ++i)
        bytes_[i] = other.bytes_[i];
}

Keyring &Keyring::instance()
{
    // One ring per thread, destroyed at thread exit, which wipes every key it still holds.
    thread_local Keyring ring;
    return ring;
}

void Keyring::put(int lockId, const SecretKey &dataKey, const SecretKey &passwordKey)
{
    auto e = std::make_unique<Entry>();
    e->data.copyFrom(dataKey);
    e->password.copyFrom(passwordKey);
    // Putting an existing lock ID frees its old keys, so pointers that dataKey or passwordKey
    // returned for it no longer hold.
    keys_[lockId] = std::move(e);
}

const SecretKey *Keyring::dataKey(int lockId) const
{
    auto it = keys_.find(lockId);
    return it == keys_.end() ? nullptr : &it->second->data;
}

const SecretKey *Keyring::passwordKey(int lockId) const
{
    auto it = keys_.find(lockId);
    return it == keys_.end() ? nullptr : &it->second->password;
}

std::shared_ptr<const LockKeys> Keyring::copyOf(int lockId) const
{
    auto it = keys_.find(lockId);
    if (it == keys_.end())
        return nullptr;
    auto keys = std::make_shared<LockKeys>();
    keys->data.copyFrom(it->second->data);
    keys->password.copyFrom(it->second->password);
    return keys;
}

void Keyring::forget(int lockId)
{
    keys_.erase(lockId);
}

} // namespace store
