#pragma once
// The keys of the locked folders opened in this run, in memory that is locked against swapping
// and wiped when let go of. Nothing here is ever written anywhere.

#include <map>
#include <memory>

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

class Keyring
{
  public:
    static Keyring &instance();

    // The data key of an opened lock, and the key its password gives (to lock a copy anew).
    void put(int lockId, const SecretKey &dataKey, const SecretKey &passwordKey);
    bool has(int lockId) const { return keys_.count(lockId) != 0; }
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
