#pragma once
// The scope of one insertion: an undo group of the current document and a recent-list
// transaction. Left armed, it takes back everything the document recorded since it began, keeps
// the view the user had (unless the current viewport is locked or there is no view) and removes
// the recent items added meanwhile.

class TsApDocument;

class InsertTransactionGuard {
public:
    InsertTransactionGuard();
    // Rolls back an armed guard first, then ends the recent-list transaction: the revert belongs
    // inside the transaction it reverts.
    ~InsertTransactionGuard();
    InsertTransactionGuard(const InsertTransactionGuard&) = delete;
    InsertTransactionGuard& operator=(const InsertTransactionGuard&) = delete;

    // Keeps what was done: the undo group ends.
    void commit();
    void rollback();
    bool isArmed() const { return m_armed; }

private:
    bool m_armed = true;
    TsApDocument* m_doc = nullptr;
};

// The working drawing shows a layout whose current viewport is locked.
bool isCurrentViewportLocked();
