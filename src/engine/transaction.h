#pragma once
// Rolls back in its destructor unless committed, so an early return or an exception never
// leaves a transaction open or half applied.
#include "engine/engine.h"

namespace dao {

class Transaction {
public:
    explicit Transaction(Database &db) : db_(db) { db_.BeginTrans(); }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction()
    {
        if (open_) {
            try {
                db_.Rollback();
            } catch (...) {
                // A destructor never throws; the connection drops the transaction when it closes.
            }
        }
    }

    void commit()
    {
        db_.CommitTrans();
        open_ = false;
    }

private:
    Database &db_;
    bool open_ = true;
};

} // namespace dao
