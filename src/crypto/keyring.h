#pragma once
// The keys of the locked folders opened in this run, in memory that is locked against swapping
// and wiped when let go of. Nothing here is ever written anywhere.

#include <map>
#include <memory>
#include <vector>

namespace store
{

// 32 bytes of secret in guarded memory; wiped and freed with the object.
class SecretKey
{
  public:
    static constexpr int kSize = 32;
    SecretKey();
    ~SecretKey();
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;

    unsigned char *data() { return bytes_; }
    const unsigned char *data() const { return bytes_; }
    void copyFrom(const SecretKey &other);

  private:
    unsigned char *bytes_;
};

// Copies of one opened lock's keys, to hand to another thread.
struct LockKeys {
    SecretKey data, password;
};

class Keyring
{
  public:
    // Each thread has a ring of its own: a worker is handed copies of the keys it needs, and
    // the window wiping a key never pulls it from under the worker.
    static Keyring &instance();

    // The data key of an opened lock, and the key its password gives (to lock a copy anew).
    void put(int lockId, const SecretKey &dataKey, const SecretKey &passwordKey);
    void put(int lockId, const LockKeys &keys) { put(lockId, keys.data, keys.password); }
    // Copies of an opened lock's keys; nullptr when it is not open.
    std::shared_ptr<const LockKeys> copyOf(int lockId) const;
    bool has(int lockId) const { return keys_.count(lockId) != 0; }
    // The locks open in this thread's ring.
    std::vector<int> openLocks() const
    {
        std::vector<int> out;
        for (const auto &k : keys_)
            out.push_back(k.first);
        return out;
    }
    // nullptr when the lock is not open in this run.
    const SecretKey *dataKey(int lockId) const;
    const SecretKey *passwordKey(int lockId) const;
    void forget(int lockId);
    // Every key wiped: the database is closed or the program ends.
    void clear() { keys_.clear(); }
    ~Keyring() { clear(); }

  private:
    struct Entry {
        SecretKey data, password;
    };
    std::map<int, std::unique_ptr<Entry>> keys_;
};

} // namespace store
