#pragma once
// The memory the network service's responses in flight may take together, and the values of large requests
// while they are served. A response takes its share before it is written and gives it back once written;
// when the budget is spent it waits for others to finish, and is refused with a Spanish message when its
// share does not come in time or could never fit.
#include "SysUtils.h"

#include <QtGlobal>
#include <condition_variable>
#include <mutex>

class RT_EXPORT TResponseBudget {
public:
    explicit TResponseBudget(qint64 maxBytes) : m_max(maxBytes) {}
    TResponseBudget(const TResponseBudget&) = delete;
    TResponseBudget& operator=(const TResponseBudget&) = delete;

    // Takes bytes, waiting up to waitMs for them; raises EDatabaseError with the reason when they cannot be
    // had. A budget of 0 bytes gives without bound.
    void Acquire(qint64 bytes, int waitMs);
    void Release(qint64 bytes);
    qint64 InUse() const;
    qint64 Max() const { return m_max; }

    // The texts of a refusal: a response larger than the whole budget, and one that found it spent.
    static QString NeverFitsText(qint64 bytes, qint64 maxBytes);
    static QString BusyText(qint64 maxBytes);
    // A request whose values, once read, would take more than the whole budget.
    static QString RequestNeverFitsText(qint64 bytes, qint64 maxBytes);

private:
    const qint64 m_max;
    qint64 m_used = 0;
    mutable std::mutex m_lock;
    std::condition_variable m_freed;
};

// A share held for as long as the object lives; it can grow.
class RT_EXPORT TBudgetShare {
public:
    TBudgetShare(TResponseBudget& budget, int waitMs) : m_budget(budget), m_waitMs(waitMs) {}
    ~TBudgetShare() { m_budget.Release(m_held); }
    TBudgetShare(const TBudgetShare&) = delete;
    TBudgetShare& operator=(const TBudgetShare&) = delete;
    // Makes the share at least bytes.
    void GrowTo(qint64 bytes) {
        if (bytes <= m_held) return;
        m_budget.Acquire(bytes - m_held, m_waitMs);
        m_held = bytes;
    }
    qint64 Held() const { return m_held; }

private:
    TResponseBudget& m_budget;
    int m_waitMs;
    qint64 m_held = 0;
};
