// Growing waits between tries to reach something that has gone away: the
// first wait, doubling up to the last; back to the first once it was reached.
#pragma once

#include <algorithm>

class TBackoffWaits
{
public:
    constexpr TBackoffWaits(int firstMs, int lastMs)
        : m_first(firstMs)
        , m_last(lastMs)
        , m_next(firstMs)
    {
    }

    int next()
    {
        const int wait = m_next;
        m_next = std::min(m_last, m_next * 2);
        return wait;
    }
    void reset() { m_next = m_first; }

private:
    int m_first;
    int m_last;
    int m_next;
};
