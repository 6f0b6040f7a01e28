#!/usr/bin/python3
"""The least a lock of 10,000 cards can cost: Argon2id with the program's parameters, then
XChaCha20-Poly1305 of every name and content and one prepared UPDATE per row in one
transaction; the unlock the same way back. Prints the CPU seconds of each as
`lock <s>` and `unlock <s>`. Needs python3-nacl (Debian's /usr/bin/python3)."""

import base64
import os
import random
import sqlite3
import sys
import tempfile
import time

from nacl import bindings as b

CARDS = 10000
PREFIX = "\x01qjbs1$"


def cards(rng):
    for i in range(CARDS):
        text = "联系人%d\r\n电话:0571-%d\r\n手机:139%d\r\n地址：浙江省杭州市西湖区文三路%d号\r\n备注：" % (
            i, rng.randrange(10000000, 99999999), rng.randrange(10000000, 99999999), rng.randrange(1, 999))
        while len(text.encode()) < 500:
            text += "已核对 abcdef "
        yield "名片%d" % i, text


def derive(password, salt):
    return b.crypto_pwhash_alg(32, password.encode(), salt, b.crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                               b.crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE, b.crypto_pwhash_ALG_ARGON2ID13)


def seal(key, row, column, lock, plain):
    nonce = os.urandom(24)
    ad = b"qjbs1|%d|%s|%d" % (row, column.encode(), lock)
    box = b.crypto_aead_xchacha20poly1305_ietf_encrypt(plain.encode(), ad, nonce, key)
    return PREFIX + str(lock) + "$" + base64.b64encode(nonce + box).decode()


def unseal(key, row, column, sealed):
    head, body = sealed[len(PREFIX):].split("$", 1)
    raw = base64.b64decode(body)
    ad = b"qjbs1|%d|%s|%s" % (row, column.encode(), head.encode())
    return b.crypto_aead_xchacha20poly1305_ietf_decrypt(raw[24:], ad, raw[:24], key).decode()


def main():
    with tempfile.TemporaryDirectory() as d:
        db = sqlite3.connect(os.path.join(d, "anchor.db"), isolation_level=None)
        db.execute("CREATE TABLE 晴笺簿(ID INTEGER PRIMARY KEY, 目录ID INTEGER, 名称 TEXT, 内容 TEXT)")
        db.execute("BEGIN")
        db.execute("INSERT INTO 晴笺簿 VALUES (1, 0, '保险箱', ' ')")
        db.executemany("INSERT INTO 晴笺簿(目录ID, 名称, 内容) VALUES (1, ?, ?)", cards(random.Random(7)))
        db.execute("COMMIT")
        salt = os.urandom(16)

        start = time.process_time()
        wrap_key = derive("芝麻开门", salt)
        data_key = os.urandom(32)
        db.execute("BEGIN IMMEDIATE")
        rows = db.execute("SELECT ID, 名称, 内容 FROM 晴笺簿 WHERE 目录ID=1").fetchall()
        db.executemany("UPDATE 晴笺簿 SET 名称=?, 内容=? WHERE ID=?",
                       ((seal(data_key, r, "名称", 1, n), seal(data_key, r, "内容", 1, c), r) for r, n, c in rows))
        db.execute("COMMIT")
        lock = time.process_time() - start
        assert wrap_key

        start = time.process_time()
        derive("芝麻开门", salt)
        db.execute("BEGIN IMMEDIATE")
        rows = db.execute("SELECT ID, 名称, 内容 FROM 晴笺簿 WHERE 目录ID=1").fetchall()
        db.executemany("UPDATE 晴笺簿 SET 名称=?, 内容=? WHERE ID=?",
                       ((unseal(data_key, r, "名称", n), unseal(data_key, r, "内容", c), r) for r, n, c in rows))
        db.execute("COMMIT")
        unlock = time.process_time() - start
        assert db.execute("SELECT 内容 FROM 晴笺簿 WHERE ID=2").fetchone()[0].startswith("联系人0")
        print("lock %.4f" % lock)
        print("unlock %.4f" % unlock)


if __name__ == "__main__":
    sys.exit(main())
