/*
 * A SQLite file layer that wraps the default one and changes only the head of main database files.
 * Reads that touch the head get the plain head when the disk holds it disguised. Writes that touch
 * the head are merged into a plain head, refused without the signature, disguised when the
 * resulting size calls for it, and written from offset 0 in one call. Any main-file write or
 * truncation marks the file dirty, and the next sync or unlock brings the disk head in line with
 * the size. install() registers the layer once as the default, and the raw helpers read a
 * connection's bytes as they are on disk.
 */
#include "engine/vfs_shim.h"

#include "engine/head_disguise.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vfs_shim {

namespace {

// The registered layer, filled in once by install().
sqlite3_vfs g_vfs;
// The default file layer found at install time, which every call is forwarded to; null until
// install() has run.
sqlite3_vfs *g_real = nullptr;

// SQLite allocates szOsFile bytes per open file, which install() sets to this struct plus the real
// layer's size, so the real file lives directly after it (s + 1 in vOpen). base must stay the
// first member so that a sqlite3_file pointer can be cast to ShimFile.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file *real;
    // Set from SQLITE_OPEN_MAIN_DB at open; journals and temporary files have it false and pass
    // through untouched.
    bool mainDb;
    bool dirty; // written since the head was last brought in line with the size
};

sqlite3_file *real(sqlite3_file *f)
{
    return reinterpret_cast<ShimFile *>(f)->real;
}

ShimFile *shim(sqlite3_file *f)
{
    return reinterpret_cast<ShimFile *>(f);
}

// Reads the head as it is on disk. False when the file is shorter than the head.
bool readRawHead(sqlite3_file *r, head::Bytes &h)
{
    // A read past the end gives SQLITE_IOERR_SHORT_READ rather than SQLITE_OK, so a file shorter
    // than the head yields false.
    int rc = r->pMethods->xRead(r, h.data(), head::kSize, 0);
    return rc == SQLITE_OK;
}

// Brings the head on disk in line with the file's size: disguised above 5000 bytes, plain at
// or below. Heads that are neither ours nor disguised are left alone.
int enforceHead(ShimFile *f)
{
    // Cleared first, so every early return below still counts as brought in line.
    f->dirty = false;
    sqlite3_file *r = f->real;
    sqlite3_int64 size = 0;
    int rc = r->pMethods->xFileSize(r, &size);
    if (rc != SQLITE_OK)
        return rc;
    head::Bytes h{};
    // A file shorter than the head has no head to fix yet.
    if (!readRawHead(r, h))
        return SQLITE_OK;
    bool disguised = head::isDisguised(h.data());
    bool want = head::shouldBeDisguised(size);
    if (disguised == want)
        return SQLITE_OK;
    if (want) {
        // Only a head with the signature is disguised, so a file this layer did not write keeps
        // its head.
        if (!head::hasSignature(h.data()))
            return SQLITE_OK;
        head::disguise(h.data());
    } else {
        head::restore(h.data());
    }
    return r->pMethods->xWrite(r, h.data(), head::kSize, 0);
}

int xClose(sqlite3_file *f)
{
    sqlite3_file *r = real(f);
    int rc = r->pMethods->xClose(r);
    // Marks the shim as closed once the real file is closed.
    f->pMethods = nullptr;
    return rc;
}

int xRead(sqlite3_file *f, void *buf, int amt, sqlite3_int64 off)
{
    sqlite3_file *r = real(f);
    int rc = r->pMethods->xRead(r, buf, amt, off);
    // Only successful or short reads of the main file that start inside the head need patching; a
    // read starting at or past head::kSize is already right.
    if (!shim(f)->mainDb || off >= head::kSize || (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ))
        return rc;
    // Restore the whole head every time; nothing is cached.
    head::Bytes h{};
    // A failed raw read or a head that is already plain means the buffer already holds what SQLite
    // expects.
    if (!readRawHead(r, h) || !head::isDisguised(h.data()))
        return rc;
    head::restore(h.data());
    // Only the part of the request inside the head is replaced: a 4096-byte read from 0 gets just
    // its first head::kSize bytes overwritten.
    sqlite3_int64 end = std::min<sqlite3_int64>(off + amt, head::kSize);
    std::memcpy(buf, h.data() + off, size_t(end - off));
    return rc;
}

int xWrite(sqlite3_file *f, const void *buf, int amt, sqlite3_int64 off)
{
    ShimFile *s = shim(f);
    sqlite3_file *r = s->real;
    if (!s->mainDb)
        return r->pMethods->xWrite(r, buf, amt, off);
    // Any main-file write may move the size across the limit, so even writes past the head make
    // the file dirty.
    s->dirty = true;
    if (off >= head::kSize)
        return r->pMethods->xWrite(r, buf, amt, off);

    // The plain head as it will be after this write.
    head::Bytes h{};
    // When the file is still shorter than the head, h stays all zeros and only the caller's bytes
    // fill it below.
    if (readRawHead(r, h))
        head::restore(h.data());
    sqlite3_int64 end = off + amt;
    sqlite3_int64 overlapEnd = std::min<sqlite3_int64>(end, head::kSize);
    std::memcpy(h.data() + off, buf, size_t(overlapEnd - off));
    // The write is refused as a whole and nothing reaches the disk.
    if (!head::hasSignature(h.data()))
        return SQLITE_IOERR_WRITE; // a head this engine never writes

    sqlite3_int64 size = 0;
    if (r->pMethods->xFileSize(r, &size) != SQLITE_OK)
        size = 0;
    // The larger of the current size and the write's end decides, so a write that grows the file
    // past the limit is disguised at once.
    if (head::shouldBeDisguised(std::max(size, end)))
        head::disguise(h.data());

    // One write from offset 0: the head, then the rest of the caller's buffer.
    sqlite3_int64 total = std::max<sqlite3_int64>(end, head::kSize);
    std::string out(size_t(total), '\0');
    std::memcpy(out.data() + off, buf, size_t(amt));
    std::memcpy(out.data(), h.data(), head::kSize);
    return r->pMethods->xWrite(r, out.data(), int(total), 0);
}

int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    ShimFile *s = shim(f);
    int rc = s->real->pMethods->xTruncate(s->real, size);
    // A truncation can bring the size back below the limit, so the head must be checked again.
    if (rc == SQLITE_OK && s->mainDb)
        s->dirty = true;
    return rc;
}

int xSync(sqlite3_file *f, int flags)
{
    ShimFile *s = shim(f);
    // The head is fixed before the real sync, so its change is synced with the rest; a failure
    // stops the sync.
    if (s->mainDb && s->dirty) {
        int rc = enforceHead(s);
        if (rc != SQLITE_OK)
            return rc;
    }
    return s->real->pMethods->xSync(s->real, flags);
}

int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}

int xLock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}

int xUnlock(sqlite3_file *f, int level)
{
    ShimFile *s = shim(f);
    // Without syncs (synchronous=OFF) this is the last moment the write lock is still held.
    if (s->mainDb && s->dirty)
        enforceHead(s);
    return s->real->pMethods->xUnlock(s->real, level);
}

int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}

int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}

int xSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}

int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

int xShmMap(sqlite3_file *f, int pg, int pgsz, int extend, void volatile **pp)
{
    return real(f)->pMethods->xShmMap(real(f), pg, pgsz, extend, pp);
}

int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}

void xShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}

int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

// Memory-mapped reads would bypass the head translation.
int xFetch(sqlite3_file *, sqlite3_int64, int, void **pp)
{
    *pp = nullptr;
    return SQLITE_OK;
}

int xUnfetch(sqlite3_file *, sqlite3_int64, void *)
{
    // Nothing was ever mapped, so there is nothing to release.
    return SQLITE_OK;
}

// Version 3 of the method table, with the shared-memory and fetch methods. Its address also marks
// a file as this layer's in rawHeadAndSize and onDisk.
const sqlite3_io_methods kMethods = {
    3,           xClose,     xRead,       xWrite,     xTruncate,         xSync,
    xFileSize,   xLock,      xUnlock,     xCheckReservedLock, xFileControl, xSectorSize,
    xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch,
};

// pMethods is set only once the real open has produced methods, so SQLite calls no xClose on a
// file the real layer never opened.
int vOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    ShimFile *s = shim(f);
    s->real = reinterpret_cast<sqlite3_file *>(s + 1);
    s->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    s->dirty = false;
    f->pMethods = nullptr;
    int rc = g_real->xOpen(g_real, name, s->real, flags, outFlags);
    if (s->real->pMethods)
        f->pMethods = &kMethods;
    return rc;
}

int vDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}

int vAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_real->xAccess(g_real, name, flags, out);
}

int vFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}

void *vDlOpen(sqlite3_vfs *, const char *name)
{
    return g_real->xDlOpen(g_real, name);
}

void vDlError(sqlite3_vfs *, int n, char *msg)
{
    g_real->xDlError(g_real, n, msg);
}

void (*vDlSym(sqlite3_vfs *, void *h, const char *sym))(void)
{
    return g_real->xDlSym(g_real, h, sym);
}

void vDlClose(sqlite3_vfs *, void *h)
{
    g_real->xDlClose(g_real, h);
}

int vRandomness(sqlite3_vfs *, int n, char *out)
{
    return g_real->xRandomness(g_real, n, out);
}

int vSleep(sqlite3_vfs *, int us)
{
    return g_real->xSleep(g_real, us);
}

int vCurrentTime(sqlite3_vfs *, double *t)
{
    return g_real->xCurrentTime(g_real, t);
}

int vGetLastError(sqlite3_vfs *, int n, char *out)
{
    // The real layer may lack this method, and then 0 is returned.
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}

int vCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t)
{
    return g_real->xCurrentTimeInt64(g_real, t);
}

} // namespace

// Runs at most once: version 2 of the layer struct, per-file size enlarged for ShimFile, and
// registered as the default.
void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        // Looked up before this layer is registered, so it finds the real default layer.
        g_real = sqlite3_vfs_find(nullptr);
        std::memset(&g_vfs, 0, sizeof g_vfs);
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = int(sizeof(ShimFile)) + g_real->szOsFile;
        g_vfs.mxPathname = g_real->mxPathname;
        g_vfs.zName = "qjb-head";
        g_vfs.xOpen = vOpen;
        g_vfs.xDelete = vDelete;
        g_vfs.xAccess = vAccess;
        g_vfs.xFullPathname = vFullPathname;
        g_vfs.xDlOpen = vDlOpen;
        g_vfs.xDlError = vDlError;
        g_vfs.xDlSym = vDlSym;
        g_vfs.xDlClose = vDlClose;
        g_vfs.xRandomness = vRandomness;
        g_vfs.xSleep = vSleep;
        g_vfs.xCurrentTime = vCurrentTime;
        g_vfs.xGetLastError = vGetLastError;
        g_vfs.xCurrentTimeInt64 = vCurrentTimeInt64;
        sqlite3_vfs_register(&g_vfs, 1);
    });
}

// The file comes from the connection through SQLITE_FCNTL_FILE_POINTER. It must carry this layer's
// method table, and the head is read through the file underneath, so no translation is applied;
// size may be null.
bool rawHeadAndSize(sqlite3 *db, unsigned char *out, long long *size)
{
    sqlite3_file *f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        f->pMethods != &kMethods)
        return false;
    head::Bytes h{};
    if (!readRawHead(real(f), h))
        return false;
    std::memcpy(out, h.data(), head::kSize);
    if (size) {
        sqlite3_int64 n = 0;
        if (real(f)->pMethods->xFileSize(real(f), &n) != SQLITE_OK)
            return false;
        *size = n;
    }
    return true;
}

namespace {

// The file under this layer, or the plain one of a connection opened without it.
sqlite3_file *onDisk(sqlite3 *db)
{
    sqlite3_file *f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return nullptr;
    // Also accepts a connection opened on the plain layer.
    return f->pMethods == &kMethods ? real(f) : f;
}

} // namespace

bool rawSize(sqlite3 *db, long long *size)
{
    sqlite3_file *f = onDisk(db);
    sqlite3_int64 n = 0;
    if (!f || f->pMethods->xFileSize(f, &n) != SQLITE_OK)
        return false;
    *size = n;
    return true;
}

bool readRaw(sqlite3 *db, void *out, int n, long long offset)
{
    sqlite3_file *f = onDisk(db);
    // Bypasses the translation, so the head comes back as stored, disguised or not.
    return f && f->pMethods->xRead(f, out, n, offset) == SQLITE_OK;
}

bool rawHead(sqlite3 *db, unsigned char *out)
{
    return rawHeadAndSize(db, out, nullptr);
}

const char *plainVfsName()
{
    // install() runs first so that g_real is set.
    install();
    return g_real->zName;
}

void makeDefault(bool headLayer)
{
    install();
    // Registering an already registered layer again with makeDflt set only makes it the default.
    sqlite3_vfs_register(headLayer ? &g_vfs : g_real, 1);
}


} // namespace vfs_shim
